// The serial link on Linux: the termios settings it leaves whatever state the device was in,
// exclusive use through TIOCEXCL,
// device paths and COMn names through the user's ports folder, handles above the standard
// streams.
#include "serial_link_fixture.h"

#include <quennet/quennet.h>

#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace quennet {
namespace {

using namespace testing_support;

// The handle is the file descriptor itself, so the test can read the terminal's settings through
// it.
TEST_F(SerialLink, LineSettingsAreRaw8N1AtTheRate) {
  termios settings{};
  ASSERT_EQ(::tcgetattr(static_cast<int>(handle_), &settings), 0);
  EXPECT_EQ(settings.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ(settings.c_cflag & (PARENB | CSTOPB), 0u);
  // CLOCAL ignores the modem control lines and CREAD turns the receiver on.
  EXPECT_EQ(settings.c_cflag & (CLOCAL | CREAD), static_cast<tcflag_t>(CLOCAL | CREAD));
  EXPECT_EQ(settings.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
  // Any of these would alter or swallow binary data: ICRNL turns 0x0D into 0x0A, IXON takes 0x11
  // and 0x13 for itself, and ISTRIP clears the top bit.
  EXPECT_EQ(settings.c_iflag & (IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP), 0u);
  EXPECT_EQ(settings.c_oflag & OPOST, 0u);
  EXPECT_EQ(::cfgetospeed(&settings), static_cast<speed_t>(B115200));
}

// What a terminal starts with: line editing, echo, CR/NL translation, XON/XOFF.
termios cooked_settings() {
  // A newly made pty pair carries the system's defaults. If openpty fails, the settings stay all
  // zero, which the caller notices by the missing ICANON.
  int master = -1;
  int slave = -1;
  termios settings{};
  if (::openpty(&master, &slave, nullptr, nullptr, nullptr) == 0) {
    ::tcgetattr(slave, &settings);
    ::close(master);
    ::close(slave);
  }
  return settings;
}

// The states an earlier user may leave a device in, set on the pty before the library opens it.
void leave_device_in(const std::string& path, const std::string& state) {
  // O_NOCTTY keeps the pty from becoming the test process's controlling terminal.
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(fd, 0) << std::strerror(errno);
  termios settings{};
  ASSERT_EQ(::tcgetattr(fd, &settings), 0);
  ::cfmakeraw(&settings);
  if (state == "xon-xoff") {
    settings.c_iflag |= IXON | IXOFF;
  } else if (state == "7e2-9600") {
    // The size field must be cleared first: CS8 has all the bits of CSIZE set, so adding CS7 to it
    // would leave 8 data bits. PARENB without PARODD means even parity.
    settings.c_cflag = (settings.c_cflag & ~static_cast<tcflag_t>(CSIZE)) | CS7 | PARENB | CSTOPB;
    ::cfsetspeed(&settings, B9600);
  } else if (state == "cooked") {
    settings = cooked_settings();
    ASSERT_NE(settings.c_lflag & ICANON, 0u);
  } else if (state == "parity-check") {
    settings.c_cflag |= PARENB;
    // PARMRK puts marker bytes in front of a character with a parity error, and doubles a genuine
    // 0xFF to keep it distinct.
    settings.c_iflag |= INPCK | PARMRK;
  } else {
    FAIL() << "no such state: " << state;
  }
  // The settings belong to the terminal, not to this descriptor, so they are still there when the
  // library opens the path.
  ASSERT_EQ(::tcsetattr(fd, TCSANOW, &settings), 0);
  ::close(fd);
}

class EarlierPortState : public testing::TestWithParam<const char*> {};

TEST_P(EarlierPortState, OpeningLeavesATransparent8N1Line) {
  sim::Simulator sim;
  const std::string path = sim.start_pty();
  // A fatal assertion in the helper only leaves the helper. The wrapper ends this test as well.
  ASSERT_NO_FATAL_FAILURE(leave_device_in(path, GetParam()));

  QuennetHandle handle = 0;
  ASSERT_EQ(Serial_OpenSeries(&handle, path.c_str(), 57600), QUENNET_OK);
  termios settings{};
  ASSERT_EQ(::tcgetattr(static_cast<int>(handle), &settings), 0);
  EXPECT_EQ(::cfgetospeed(&settings), static_cast<speed_t>(B57600));
  EXPECT_EQ(settings.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ(settings.c_cflag & (PARENB | CSTOPB), 0u);
  EXPECT_EQ(settings.c_iflag & (IXON | IXOFF | INPCK | PARMRK | ISTRIP | ICRNL | INLCR | IGNCR), 0u);
  EXPECT_EQ(settings.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
  EXPECT_EQ(settings.c_oflag & OPOST, 0u);

  // The flags show what was asked for; sending the bytes shows that the line really is
  // transparent.
  expect_every_byte_crosses(handle, sim);
  EXPECT_EQ(Serial_CloseSeries(handle), QUENNET_SERIAL_CLOSED);
}

INSTANTIATE_TEST_SUITE_P(SerialLink, EarlierPortState, testing::ValuesIn(kEarlierPortStates), earlier_state_name);

TEST_F(SerialLink, HardwareFlowControlStaysAsItWas) {
  // The fixture's link holds the device for exclusive use, so it has to go before the device is
  // opened directly.
  ASSERT_EQ(Serial_CloseSeries(handle_), QUENNET_SERIAL_CLOSED);
  handle_ = 0;
  // Both directions are needed: a library that always set the flag, or always cleared it, would
  // pass one of them.
  for (const bool flow : {true, false}) {
    const int fd = ::open(path_.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    termios settings{};
    ASSERT_EQ(::tcgetattr(fd, &settings), 0);
    if (flow) settings.c_cflag |= CRTSCTS;
    else settings.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS);
    ASSERT_EQ(::tcsetattr(fd, TCSANOW, &settings), 0);
    ::close(fd);

    QuennetHandle handle = 0;
    ASSERT_EQ(Serial_OpenSeries(&handle, path_.c_str(), 9600), QUENNET_OK);
    ASSERT_EQ(::tcgetattr(static_cast<int>(handle), &settings), 0);
    EXPECT_EQ((settings.c_cflag & CRTSCTS) != 0, flow);
    EXPECT_EQ(::cfgetospeed(&settings), static_cast<speed_t>(B9600));
    EXPECT_EQ(Serial_CloseSeries(handle), QUENNET_SERIAL_CLOSED);
  }
}

// The exclusive flag belongs to the terminal, not to a descriptor. While this second descriptor is
// open, closing the library's handle does not clear the flag by itself, so the 0 read afterwards
// shows that the library gave it up explicitly.
TEST_F(SerialLink, CloseGivesUpExclusiveUse) {
  const int fd = ::open(path_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(fd, 0);
  int exclusive = 0;
  ASSERT_EQ(::ioctl(fd, TIOCGEXCL, &exclusive), 0);
  EXPECT_EQ(exclusive, 1);
  ASSERT_EQ(Serial_CloseSeries(handle_), QUENNET_SERIAL_CLOSED);
  ASSERT_EQ(::ioctl(fd, TIOCGEXCL, &exclusive), 0);
  EXPECT_EQ(exclusive, 0);
  ::close(fd);
  // Reopened into the fixture's own handle, which the version exchange then uses.
  ASSERT_EQ(Serial_OpenSeries(&handle_, path_.c_str(), 115200), QUENNET_OK);
  expect_version_reply();
}

TEST(SerialOpen, Failures) {
  QuennetHandle handle = 0;
  EXPECT_EQ(Serial_OpenSeries(&handle, "/dev/quennet-no-such-device", 115200), QUENNET_ERR_OPEN);
  EXPECT_EQ(handle, QUENNET_INVALID_HANDLE);

  handle = 0;
  EXPECT_EQ(Serial_OpenSeries(&handle, "COM97", 115200), QUENNET_ERR_OPEN);
  EXPECT_EQ(handle, QUENNET_INVALID_HANDLE);

  // Not a serial device: opened, then its settings cannot be read. The handle stays open.
  handle = 0;
  EXPECT_EQ(Serial_OpenSeries(&handle, "/dev/null", 115200), QUENNET_ERR_GET_SETTINGS);
  // The caller owns this handle although the open reported an error, and must close it.
  EXPECT_GT(handle, 2);
  EXPECT_EQ(Serial_CloseSeries(handle), QUENNET_SERIAL_CLOSED);

  handle = 0;
  EXPECT_EQ(Serial_OpenSeries(nullptr, "/dev/null", 115200), QUENNET_ERR_ARGUMENT);
  EXPECT_EQ(Serial_OpenSeries(&handle, nullptr, 115200), QUENNET_ERR_ARGUMENT);
  // Arguments are checked before the handle is written: it keeps its 0 here, whereas a failed open
  // sets it to QUENNET_INVALID_HANDLE.
  EXPECT_EQ(handle, 0);
  EXPECT_EQ(Serial_CloseSeries(0), QUENNET_ERR_NO_HANDLE);
}

TEST(SerialOpen, ComNameThroughAUserLink) {
  char pattern[] = "/tmp/quennet-config-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const std::filesystem::path config = pattern;
  std::filesystem::create_directories(config / "quennet" / "ports");
  ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);

  sim::Simulator sim;
  // The pty is published under the lower-case name in the ports folder, and "COM7" has to find it
  // there.
  sim.start_pty((config / "quennet" / "ports" / "com7").string());
  QuennetHandle handle = 0;
  EXPECT_EQ(Serial_OpenSeries(&handle, "COM7", 115200), QUENNET_OK);
  Bytes frame = command(0x22);
  ReplyBuffer reply;
  EXPECT_EQ(Serial_SendAndRecv(handle, frame.data(), reply.data(), 5), QUENNET_OK);
  EXPECT_EQ(Serial_CloseSeries(handle), QUENNET_SERIAL_CLOSED);

  // The simulator stops while the folder that holds its link still exists.
  sim.stop();
  ::unsetenv("XDG_CONFIG_HOME");
  std::filesystem::remove_all(config);
}

TEST(SerialOpen, HandleIsNeverZeroEvenWithStandardStreamsClosed) {
  sim::Simulator sim;
  const std::string path = sim.start_pty();
  // open returns the lowest free descriptor, so closing 0 would hand the device the value that
  // means "no handle". The pty is started earlier so that it does not take the free slot.
  const int saved_stdin = ::dup(0);
  ::close(0);
  QuennetHandle handle = 0;
  // The result is checked only after standard input is back in place.
  const int result = Serial_OpenSeries(&handle, path.c_str(), 115200);
  ::dup2(saved_stdin, 0);
  ::close(saved_stdin);
  EXPECT_EQ(result, QUENNET_OK);
  EXPECT_GT(handle, 2);
  Serial_CloseSeries(handle);
}

}  // namespace
}  // namespace quennet
