// The serial link on Windows: the line settings it leaves in the port's DCB, and COM names.
#include "serial_link_fixture.h"

#include <quennet/quennet.h>

#include <windows.h>

#include <string>

namespace quennet {
namespace {

using namespace testing_support;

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

TEST_F(SerialLink, HardwareFlowControlStaysAsItWas) {
  ASSERT_EQ(Serial_CloseSeries(handle_), QUENNET_SERIAL_CLOSED);
  handle_ = 0;
  const std::string device = "\\\\.\\" + path_;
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
    EXPECT_EQ(settings.fOutxCtsFlow != 0, flow);
    EXPECT_EQ(settings.BaudRate, 9600u);
    EXPECT_EQ(Serial_CloseSeries(handle), QUENNET_SERIAL_CLOSED);
  }
}

TEST_F(SerialLink, DeviceNameFormReachesThePortToo) {
  ASSERT_EQ(Serial_CloseSeries(handle_), QUENNET_SERIAL_CLOSED);
  handle_ = 0;
  ASSERT_EQ(Serial_OpenSeries(&handle_, ("\\\\.\\" + path_).c_str(), 115200), QUENNET_OK);
  expect_version_reply();
}

TEST(SerialOpen, Failures) {
  // No device behind these numbers, in any spelling.
  for (const char* name : {"COM197", "com197", "\\\\.\\COM197", "NoSuchDevice"}) {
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

  handle = 0;
  EXPECT_EQ(Serial_OpenSeries(nullptr, "NUL", 115200), QUENNET_ERR_ARGUMENT);
  EXPECT_EQ(Serial_OpenSeries(&handle, nullptr, 115200), QUENNET_ERR_ARGUMENT);
  EXPECT_EQ(handle, 0);
  EXPECT_EQ(Serial_CloseSeries(0), QUENNET_ERR_NO_HANDLE);
}

}  // namespace
}  // namespace quennet
