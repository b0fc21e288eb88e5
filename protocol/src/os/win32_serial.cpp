// Serial ports on Windows, through the communications functions in synchronous mode.
//
// The driver applies the time-outs: they are set once when the port is opened, and every
// ReadFile and WriteFile ends by them. The line is made binary-transparent whatever an earlier
// user left in the DCB; hardware flow control alone stays as the port had it.
#include "os.h"

#include <windows.h>

namespace quennet::os {
namespace {

HANDLE as_handle(Handle handle) { return reinterpret_cast<HANDLE>(handle); }

}  // namespace

SerialOpen serial_open(const char* path, Handle* handle) {
  const HANDLE port = ::CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (port == INVALID_HANDLE_VALUE)
    return ::GetLastError() == ERROR_ACCESS_DENIED ? SerialOpen::Busy : SerialOpen::Missing;
  *handle = reinterpret_cast<Handle>(port);
  return SerialOpen::Opened;
}

void serial_set_queues(Handle handle, std::size_t input_bytes, std::size_t output_bytes) {
  ::SetupComm(as_handle(handle), static_cast<DWORD>(input_bytes), static_cast<DWORD>(output_bytes));
}

SerialSetup serial_configure(Handle handle, int baud) {
  DCB settings{};
  settings.DCBlength = sizeof settings;
  if (!::GetCommState(as_handle(handle), &settings)) return SerialSetup::ReadFailed;
  if (baud <= 0) return SerialSetup::WriteFailed;
  settings.BaudRate = static_cast<DWORD>(baud);
  settings.ByteSize = 8;
  settings.Parity = NOPARITY;
  settings.StopBits = ONESTOPBIT;
  // Frames carry every byte value: with XON/XOFF on, the driver would take 0x11 and 0x13 as
  // flow control; with fNull or fErrorChar it would drop or replace bytes; with fAbortOnError
  // one line error would fail every later read until someone cleared it.
  settings.fBinary = TRUE;
  settings.fParity = FALSE;
  settings.fOutX = FALSE;
  settings.fInX = FALSE;
  settings.fErrorChar = FALSE;
  settings.fNull = FALSE;
  settings.fAbortOnError = FALSE;
  return ::SetCommState(as_handle(handle), &settings) ? SerialSetup::Done : SerialSetup::WriteFailed;
}

bool serial_set_timeouts(Handle handle, const SerialTimeouts& timeouts) {
  const auto ms = [](milliseconds value) { return static_cast<DWORD>(value.count()); };
  COMMTIMEOUTS driver{};
  driver.ReadIntervalTimeout = ms(timeouts.read_interval);
  driver.ReadTotalTimeoutMultiplier = ms(timeouts.read_per_byte);
  driver.ReadTotalTimeoutConstant = ms(timeouts.read_constant);
  driver.WriteTotalTimeoutMultiplier = ms(timeouts.write_per_byte);
  driver.WriteTotalTimeoutConstant = ms(timeouts.write_constant);
  return ::SetCommTimeouts(as_handle(handle), &driver) != 0;
}

void serial_discard_input(Handle handle) { ::PurgeComm(as_handle(handle), PURGE_RXCLEAR); }

std::size_t serial_input_waiting(Handle handle) {
  DWORD errors = 0;
  COMSTAT status{};
  if (!::ClearCommError(as_handle(handle), &errors, &status)) return 0;
  return status.cbInQue;
}

Transfer serial_write(Handle handle, const std::uint8_t* data, std::size_t size, milliseconds) {
  DWORD wrote = 0;
  Transfer done;
  done.failed = !::WriteFile(as_handle(handle), data, static_cast<DWORD>(size), &wrote, nullptr);
  done.count = wrote;
  return done;
}

Transfer serial_read(Handle handle, std::uint8_t* data, std::size_t size, milliseconds, milliseconds) {
  DWORD got = 0;
  Transfer done;
  done.failed = !::ReadFile(as_handle(handle), data, static_cast<DWORD>(size), &got, nullptr);
  done.count = got;
  return done;
}

bool serial_close(Handle handle) { return ::CloseHandle(as_handle(handle)) != 0; }

}  // namespace quennet::os
