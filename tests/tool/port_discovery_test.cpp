// The port list: the user's ports folder, the kernel's devices, and combo box 1000.
#include "dialog_fixture.h"

#include <pty.h>
#include <unistd.h>

#include <fstream>

namespace velmora::testing_support {
namespace {

// A pseudo-terminal pair: a real device for links to lead to.
class Pty {
 public:
  Pty() {
    char name[256];
    if (::openpty(&master_, &slave_, name, nullptr, nullptr) != 0) throw std::runtime_error("no pty");
    path_ = name;
  }
  ~Pty() {
    ::close(slave_);
    ::close(master_);
  }
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;
  const fs::path& path() const { return path_; }

 private:
  int master_ = -1;
  int slave_ = -1;
  fs::path path_;
};

class PortDiscovery : public DialogFixture {
 protected:
  void link(const std::string& name) { fs::create_symlink(pty_.path(), ports_folder() / name); }
  void dangling(const std::string& name) { fs::create_symlink(root_.path() / "gone", ports_folder() / name); }
  void device(const std::string& name) { fs::create_symlink(pty_.path(), dev_dir() / name); }
  void link_to(const fs::path& target, const std::string& name) { fs::create_symlink(target, ports_folder() / name); }
  void uart_type(const std::string& name, int type) {
    fs::create_directories(sys_dir() / name);
    std::ofstream(sys_dir() / name / "type") << type << '\n';
  }
  std::vector<std::uint32_t> numbers() const {
    std::vector<PortFound> found{{99, "stale"}};
    EXPECT_TRUE(ProbeSerialPorts(found, PlacesPortLister(places())));
    std::vector<std::uint32_t> numbers;
    for (const PortFound& port : found) numbers.push_back(port.number);
    return numbers;
  }

  Pty pty_;
};

TEST_F(PortDiscovery, FolderEntriesAreListedInNameOrderAndShownSortedAsText) {
  for (const char* name : {"com3", "com10", "com1"}) link(name);
  EXPECT_EQ(numbers(), (std::vector<std::uint32_t>{1, 10, 3}));

  open_dialog();
  EXPECT_EQ(host.combo_texts(id::kPortCombo), (std::vector<std::string>{"COM1", "COM10", "COM3"}));
  // Each entry tells the device it leads to.
  for (const ComboEntry& entry : host.control(id::kPortCombo).entries) EXPECT_EQ(entry.detail, pty_.path());
}

TEST_F(PortDiscovery, FolderNamesAndWhatTheyGive) {
  link("com4");
  link("Com4");   // the same number again: listed twice
  link("comX");   // no number: COM0
  link("com-1");
  link("com");    // nothing after the prefix
  link("tty5");
  dangling("com5");
  EXPECT_EQ(numbers(), (std::vector<std::uint32_t>{4, static_cast<std::uint32_t>(-1), 4, 0}));

  open_dialog();
  EXPECT_EQ(host.combo_texts(id::kPortCombo), (std::vector<std::string>{"COM-1", "COM0", "COM4", "COM4"}));
}

TEST_F(PortDiscovery, OnlyEntriesThatLeadToATerminalAreListed) {
  std::ofstream(root_.path() / "plain") << "not a device\n";
  link_to(root_.path() / "plain", "com1");
  link_to("/dev/null", "com2");
  dangling("com3");
  link_to(pty_.path(), "com4");
  fs::create_symlink(ports_folder() / "com4", ports_folder() / "com5");  // a link to a link to the pty
  fs::copy_file(root_.path() / "plain", ports_folder() / "com6");        // a plain file in the folder itself
  EXPECT_EQ(numbers(), (std::vector<std::uint32_t>{4, 5}));
}

TEST_F(PortDiscovery, KernelDevicesAfterTheFolder) {
  fs::create_symlink("/dev/null", dev_dir() / "ttyS3");  // there, but no terminal
  device("ttyS0");
  uart_type("ttyS0", 4);
  device("ttyS1");
  uart_type("ttyS1", 0);  // set up by the kernel without a UART behind it
  device("ttyS2");
  device("ttyUSB0");
  device("ttyUSB1");
  uart_type("ttyUSB1", 0);  // only ttyS ports can be phantoms
  device("ttyACM1");
  device("ttyS40");  // past the family's 32 ports
  // A folder entry takes its number over from the kernel's device, a dangling one too.
  link("com33");
  dangling("com3");

  EXPECT_EQ(numbers(), (std::vector<std::uint32_t>{33, 1, 34, 66}));
  open_dialog();
  EXPECT_EQ(host.combo_texts(id::kPortCombo), (std::vector<std::string>{"COM1", "COM33", "COM34", "COM66"}));
}

TEST_F(PortDiscovery, NothingFoundLeavesTheListEmpty) {
  EXPECT_TRUE(numbers().empty());
  open_dialog();
  EXPECT_TRUE(host.combo_texts(id::kPortCombo).empty());
}

TEST_F(PortDiscovery, SearchComRefillsAndSelectsNothing) {
  link("com9");
  open_dialog();
  ASSERT_TRUE(host.select_port("COM9"));
  link("com10");
  ASSERT_TRUE(host.click(id::kSearchCom));
  EXPECT_EQ(host.combo_texts(id::kPortCombo), (std::vector<std::string>{"COM10", "COM9"}));
  EXPECT_EQ(host.combo_selection(id::kPortCombo), -1);
  EXPECT_TRUE(log().empty());
}

// The dialog asks its lister afresh at the start and at every "Seach COM", and shows what it
// gets, whatever the machine has.
TEST(PortListerSeam, TheDialogShowsWhatItsListerFinds) {
  class CountingLister final : public PortLister {
   public:
    void list(std::vector<PortFound>& list) const override {
      ++calls;
      list.push_back({static_cast<std::uint32_t>(calls), "/dev/fake"});
      list.push_back({12, "/dev/fake12"});
    }
    mutable std::uint32_t calls = 0;
  };
  const auto lister = std::make_shared<CountingLister>();
  FakeHost host;
  CVelmoraDlg dlg(host, lister);
  host.attach(dlg);
  dlg.OnInitDialog();
  EXPECT_EQ(host.combo_texts(id::kPortCombo), (std::vector<std::string>{"COM1", "COM12"}));
  ASSERT_TRUE(host.click(id::kSearchCom));
  EXPECT_EQ(lister->calls, 2u);
  EXPECT_EQ(host.combo_texts(id::kPortCombo), (std::vector<std::string>{"COM12", "COM2"}));
  EXPECT_EQ(host.control(id::kPortCombo).entries.front().detail, "/dev/fake12");
}

}  // namespace
}  // namespace velmora::testing_support
