// What a failed serial connect leaves behind, with a plain file standing in for a port that
// refuses its line settings (Linux: the ports folder may link a COM name to any file).
#include "dialog_fixture.h"

#include "tool_serial_link.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <fstream>

namespace velmora::testing_support {
namespace {

class RefusedPort : public DialogFixture {
 protected:
  void SetUp() override {
    start_serial();
    open_dialog();
  }
};

TEST_F(RefusedPort, APortThatRefusesItsSettingsIsClosedAgain) {
  // A plain file opens like a device but has no line settings to read or write. The port list
  // does not offer it, so the test does.
  const fs::path not_a_port = root_.path() / "not-a-port";
  std::ofstream(not_a_port).put('x');
  fs::create_symlink(not_a_port, ports_folder() / "com8");
  ports_->also.push_back({8, not_a_port.string()});
  host.click(id::kSearchCom);

  connect_serial();
  const QuennetHandle earlier = dlg.globals().g_hCom;
  host.click(id::kConnect);
  host.click(id::kClear);

  ASSERT_TRUE(host.select_port("COM8"));
  ASSERT_TRUE(host.click(id::kConnect));
  EXPECT_EQ(log(), log_of({"Connect failed."}));
  expect_state(kIdle);
  EXPECT_EQ(dlg.globals().g_hCom, earlier);

  // Nobody holds the file: it can be locked, and the next attempt opens it again.
  const int fd = ::open(not_a_port.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
  ::close(fd);
  QuennetHandle handle = 0;
  EXPECT_EQ(Com_Open(&handle, "COM8", kSerialBaud), QUENNET_ERR_GET_SETTINGS);
  EXPECT_GT(handle, 2);
  EXPECT_EQ(Com_Close(handle), 0);
}

}  // namespace
}  // namespace velmora::testing_support
