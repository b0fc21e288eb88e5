/*
 * Builds the dialog's surroundings, drives its controls to open a link to the simulated reader,
 * and compares what it shows with an expected state. The constructor creates the temporary folders
 * and redirects the configuration folder before it attaches the dialog to the fake host. Both
 * connect helpers go through the fake host's controls as a user would, and assert that the
 * button's caption turned to "Disconnect". Teardown relies on that same caption to tell whether a
 * link is still open.
 */
#include "dialog_fixture.h"

#include <random>
#include <stdexcept>

namespace velmora::testing_support {

TempDir::TempDir() {
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    path_ = fs::temp_directory_path() / ("velmora-test-" + std::to_string(random()));
    // create_directory returns false when the folder already exists, so a name clash leads to
    // another attempt and an existing folder is never adopted.
    if (fs::create_directory(path_)) return;
  }
  throw std::runtime_error("no temporary folder");
}

TempDir::~TempDir() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

std::vector<std::string> log_of(std::initializer_list<std::string> lines) {
  std::vector<std::string> entries;
  for (const std::string& line : lines) {
    entries.push_back(line);
    entries.emplace_back();
  }
  return entries;
}

DialogFixture::DialogFixture() : dlg(host, ports_) {
  for (const fs::path& folder : {ports_folder(), dev_dir(), sys_dir()}) fs::create_directories(folder);
  platform::use_config_home(root_.path() / "config");
  host.attach(dlg);
}

DialogFixture::~DialogFixture() {
  // The link is closed while the simulator still runs, and the configuration folder is restored
  // last.
  if (host.text(id::kConnect) == "Disconnect") dlg.OnConnect();
  sim.stop();
  platform::restore_config_home();
}

void DialogFixture::start_serial() { serial_port_ = platform::start_serial(sim, com7(), *ports_, serial_side_); }

void DialogFixture::connect(Link link) {
  if (link == Link::Tcp) connect_tcp();
  else connect_serial();
}

void DialogFixture::connect_serial() {
  ASSERT_TRUE(host.select_port(serial_port_));
  host.click(id::kComRadio);
  ASSERT_TRUE(host.click(id::kConnect));
  ASSERT_EQ(host.text(id::kConnect), "Disconnect");
}

void DialogFixture::aim_tcp(int port) {
  host.set_text(id::kReaderAddress, "127.0.0.1");
  host.set_text(id::kTcpPort, std::to_string(port));
}

void DialogFixture::connect_tcp() {
  // The simulator's TCP side starts once per test; later connects reuse its port.
  if (!tcp_port_) tcp_port_ = sim.start_tcp();
  aim_tcp(*tcp_port_);
  host.click(id::kLanRadio);
  ASSERT_TRUE(host.click(id::kConnect));
  ASSERT_EQ(host.text(id::kConnect), "Disconnect");
}

void DialogFixture::expect_state(const LinkState& state) const {
  SCOPED_TRACE(state.name);
  EXPECT_EQ(host.text(id::kConnect), state.caption);
  for (const int button : {id::kSet, id::kRead, id::kReset})
    EXPECT_EQ(host.enabled(button), state.operations) << button;
  EXPECT_EQ(host.enabled(id::kComRadio), state.com_enabled);
  EXPECT_EQ(host.enabled(id::kLanRadio), state.lan_enabled);
  EXPECT_EQ(dlg.globals().g_linkKind, state.link_kind);
  // An empty value means the state allows either, so the timer goes unchecked.
  if (state.timer_running) {
    EXPECT_EQ(host.timer(kConnectionTimer).running, *state.timer_running);
    if (*state.timer_running) {
      EXPECT_EQ(host.timer(kConnectionTimer).period_ms, 500);
    }
  }
}

std::vector<std::vector<std::uint8_t>> DialogFixture::frames(std::uint8_t code) const {
  std::vector<std::vector<std::uint8_t>> found;
  for (auto& frame : sim.received_frames())
    if (frame.size() > 3 && frame[3] == code) found.push_back(std::move(frame));
  return found;
}

}  // namespace velmora::testing_support
