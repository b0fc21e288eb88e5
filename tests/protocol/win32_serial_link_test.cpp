// The serial link on Windows: the line settings it leaves in the port's DCB whatever state the
// port was in, and COM names.
#include "serial_link_fixture.h"

#include <quennet/quennet.h>

#include <winsock2.h>
#include <windows.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

namespace quennet {
namespace {

using namespace testing_support;

// The QuennetHandle is used as the Win32 HANDLE itself. DCBlength has to be filled in before
// GetCommState is called. A failed read is recorded without ending the test, and the zeroed block
// it returns then fails the ByteSize check too.
DCB line_settings(QuennetHandle handle) {
  DCB settings{};
  settings.DCBlength = sizeof settings;
  EXPECT_TRUE(::GetCommState(reinterpret_cast<HANDLE>(handle), &settings));
  return settings;
}

TEST_F(SerialLink, LineSettingsAre8N1AtTheRate) {
  const DCB settings = line_settings(handle_);
  EXPECT_EQ(settings.BaudRate, 115200u);
  EXPECT_EQ(settings.ByteSize, 8);
  EXPECT_EQ(settings.Parity, NOPARITY);
  EXPECT_EQ(settings.StopBits, ONESTOPBIT);
}

// Asks the relay that holds the port's pty (tests/windows/serial_relay.py) to leave it in
// `state`, as an earlier user of the port might have, before anything opens it here.
void leave_port_in(const std::string& port, const char* state) {
  // The variable holds the relay's TCP port number on loopback. Throwing makes the test fail
  // instead of passing on a port that nobody prepared.
  const char* control = std::getenv("QUENNET_TEST_SERIAL_CONTROL");
  if (control == nullptr) throw std::runtime_error("no QUENNET_TEST_SERIAL_CONTROL: run through serial_relay.py");
  WSADATA data{};
  ::WSAStartup(MAKEWORD(2, 2), &data);
  const SOCKET sock = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = ::htonl(INADDR_LOOPBACK);
  address.sin_port = ::htons(static_cast<u_short>(std::atoi(control)));
  // Stays empty when connecting fails, so the one comparison at the end covers that case as well
  // as a refusal.
  std::string answer;
  if (::connect(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
    const std::string request = port + " " + state + "\n";
    ::send(sock, request.data(), static_cast<int>(request.size()), 0);
    char buffer[256];
    int got = 0;
    // TCP may deliver the answer in pieces, so reading goes on until the newline, or until recv
    // gives 0 (closed) or a negative value (error).
    while (answer.find('\n') == std::string::npos && (got = ::recv(sock, buffer, sizeof buffer, 0)) > 0)
      answer.append(buffer, static_cast<std::size_t>(got));
  }
  ::closesocket(sock);
  ::WSACleanup();
  if (answer != "ok\n") throw std::runtime_error("the relay did not set " + port + " to " + state + ": " + answer);
}

// Not built on SerialLink, whose handle_ is already open when a test body starts: here the port
// must be put in its state before the library opens it.
class EarlierPortState : public testing::TestWithParam<const char*> {};

TEST_P(EarlierPortState, OpeningLeavesATransparent8N1Line) {
  sim::Simulator sim;
  SerialSide side(sim);
  leave_port_in(side.port(), GetParam());

  QuennetHandle handle = 0;
  ASSERT_EQ(Serial_OpenSeries(&handle, side.port().c_str(), 57600), QUENNET_OK);
  const DCB settings = line_settings(handle);
  EXPECT_EQ(settings.BaudRate, 57600u);
  EXPECT_EQ(settings.ByteSize, 8);
  EXPECT_EQ(settings.Parity, NOPARITY);
  EXPECT_EQ(settings.StopBits, ONESTOPBIT);
  // A line can be 8N1 and still not be transparent: these flags let the driver swallow, replace or
  // hold bytes, so each is checked apart from the frame format.
  EXPECT_TRUE(settings.fBinary);
  EXPECT_FALSE(settings.fParity);
  EXPECT_FALSE(settings.fOutX);
  EXPECT_FALSE(settings.fInX);
  EXPECT_FALSE(settings.fErrorChar);
  EXPECT_FALSE(settings.fNull);
  EXPECT_FALSE(settings.fAbortOnError);

  expect_every_byte_crosses(handle, sim);
  EXPECT_EQ(Serial_CloseSeries(handle), QUENNET_SERIAL_CLOSED);
}

// The first argument is only a name prefix: the tests run as SerialLink/EarlierPortState, so a
// filter on SerialLink* picks them up with the fixture's own.
INSTANTIATE_TEST_SUITE_P(SerialLink, EarlierPortState, testing::ValuesIn(kEarlierPortStates), earlier_state_name);

// A Windows program may leave what a terminal has no word for: the driver's own byte
// handling, set through the DCB.
TEST_F(SerialLink, DriverByteHandlingIsTurnedOff) {
  // The port is opened below with share mode 0, which fails while the fixture's handle still holds
  // it. Zeroing handle_ keeps a closed handle from being used again if an assertion ends the test
  // early.
  ASSERT_EQ(Serial_CloseSeries(handle_), QUENNET_SERIAL_CLOSED);
  handle_ = 0;
  const HANDLE port = ::CreateFileA(("\\\\.\\" + path_).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(port, INVALID_HANDLE_VALUE);
  // Starts from the current settings, so that only the fields set below change.
  DCB settings = line_settings(reinterpret_cast<QuennetHandle>(port));
  // XON/XOFF takes two byte values out of the data, fNull drops zero bytes, fErrorChar replaces
  // bytes with bad parity, and fAbortOnError stops transfers after an error until it is cleared.
  settings.fOutX = settings.fInX = TRUE;
  settings.fParity = TRUE;
  settings.Parity = EVENPARITY;
  settings.fNull = TRUE;
  settings.fErrorChar = TRUE;
  settings.ErrorChar = '?';
  settings.fAbortOnError = TRUE;
  ASSERT_TRUE(::SetCommState(port, &settings));
  ::CloseHandle(port);

  ASSERT_EQ(Serial_OpenSeries(&handle_, path_.c_str(), 115200), QUENNET_OK);
  settings = line_settings(handle_);
  EXPECT_FALSE(settings.fOutX);
  EXPECT_FALSE(settings.fInX);
  EXPECT_FALSE(settings.fParity);
  // Parity selects the bit sent on the line while fParity turns on checking, so one can be reset
  // without the other.
  EXPECT_EQ(settings.Parity, NOPARITY);
  EXPECT_FALSE(settings.fNull);
  EXPECT_FALSE(settings.fErrorChar);
  EXPECT_FALSE(settings.fAbortOnError);
  expect_every_byte_crosses(handle_, sim_);
}

TEST_F(SerialLink, HardwareFlowControlStaysAsItWas) {
  ASSERT_EQ(Serial_CloseSeries(handle_), QUENNET_SERIAL_CLOSED);
  handle_ = 0;
  const std::string device = "\\\\.\\" + path_;
  // Both values are tried, so an open that forces flow control on, or forces it off, fails one of
  // the rounds.
  for (const bool flow : {true, false}) {
    const HANDLE port = ::CreateFileA(device.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(port, INVALID_HANDLE_VALUE);
    DCB settings = line_settings(reinterpret_cast<QuennetHandle>(port));
    settings.fOutxCtsFlow = flow;
    settings.fRtsControl = flow ? RTS_CONTROL_HANDSHAKE : RTS_CONTROL_ENABLE;
    ASSERT_TRUE(::SetCommState(port, &settings));
    ::CloseHandle(port);

    QuennetHandle handle = 0;
    ASSERT_EQ(Serial_OpenSeries(&handle, path_.c_str(), 9600), QUENNET_OK);
    settings = line_settings(handle);
    // The field is a DWORD bit, made a bool to compare with flow.
    EXPECT_EQ(settings.fOutxCtsFlow != 0, flow);
    // The new rate shows that the open did write settings, and still kept the flow control bit.
    EXPECT_EQ(settings.BaudRate, 9600u);
    EXPECT_EQ(Serial_CloseSeries(handle), QUENNET_SERIAL_CLOSED);
  }
}

TEST_F(SerialLink, DeviceNameFormReachesThePortToo) {
  ASSERT_EQ(Serial_CloseSeries(handle_), QUENNET_SERIAL_CLOSED);
  handle_ = 0;
  // The name already carries the device prefix; the version reply then shows that the port behind
  // it is the reader's.
  ASSERT_EQ(Serial_OpenSeries(&handle_, ("\\\\.\\" + path_).c_str(), 115200), QUENNET_OK);
  expect_version_reply();
}

TEST(SerialOpen, Failures) {
  // No device behind these numbers, in any spelling.
  for (const char* name : {"COM197", "com197", "\\\\.\\COM197", "NoSuchDevice"}) {
    // Starts at 0, so the check for QUENNET_INVALID_HANDLE proves that the failed open wrote the
    // handle.
    QuennetHandle handle = 0;
    EXPECT_EQ(Serial_OpenSeries(&handle, name, 115200), QUENNET_ERR_OPEN) << name;
    EXPECT_EQ(handle, QUENNET_INVALID_HANDLE) << name;
  }

  // Not a serial device: opened, then its settings cannot be read. The handle stays open.
  QuennetHandle handle = 0;
  EXPECT_EQ(Serial_OpenSeries(&handle, "NUL", 115200), QUENNET_ERR_GET_SETTINGS);
  EXPECT_NE(handle, 0);
  EXPECT_NE(handle, QUENNET_INVALID_HANDLE);
  EXPECT_EQ(Serial_CloseSeries(handle), QUENNET_SERIAL_CLOSED);

  // Back to 0, so the check below shows that a rejected argument leaves the handle alone.
  handle = 0;
  EXPECT_EQ(Serial_OpenSeries(nullptr, "NUL", 115200), QUENNET_ERR_ARGUMENT);
  EXPECT_EQ(Serial_OpenSeries(&handle, nullptr, 115200), QUENNET_ERR_ARGUMENT);
  EXPECT_EQ(handle, 0);
  EXPECT_EQ(Serial_CloseSeries(0), QUENNET_ERR_NO_HANDLE);
}

}  // namespace
}  // namespace quennet
