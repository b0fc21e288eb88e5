// Serial ports on Windows, through the communications functions in synchronous mode.
//
// The driver applies the time-outs: they are set once when the port is opened, and every
// ReadFile and WriteFile ends by them.
#include "os.h"

#include <windows.h>

namespace quennet::os {
namespace {

constexpr DWORD kDriverQueueSize = 1024;

HANDLE as_handle(Handle handle) { return reinterpret_cast<HANDLE>(handle); }

}  // namespace

void pause(milliseconds duration) { ::Sleep(static_cast<DWORD>(duration.count())); }

SerialOpen serial_open(const char* path, Handle* handle) {
  const HANDLE port = ::CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (port == INVALID_HANDLE_VALUE)
    return ::GetLastError() == ERROR_ACCESS_DENIED || ::GetLastError() == ERROR_SHARING_VIOLATION
               ? SerialOpen::Busy
               : SerialOpen::Missing;
  *handle = reinterpret_cast<Handle>(port);
  return SerialOpen::Opened;
}

SerialSetup serial_configure(Handle handle, int baud) {
  ::SetupComm(as_handle(handle), kDriverQueueSize, kDriverQueueSize);
  DCB settings{};
  settings.DCBlength = sizeof settings;
  if (!::GetCommState(as_handle(handle), &settings)) return SerialSetup::ReadFailed;
  if (baud <= 0) return SerialSetup::WriteFailed;
  settings.BaudRate = static_cast<DWORD>(baud);
  settings.ByteSize = 8;
  settings.Parity = NOPARITY;
  settings.StopBits = ONESTOPBIT;
  return ::SetCommState(as_handle(handle), &settings) ? SerialSetup::Done : SerialSetup::WriteFailed;
}

bool serial_set_timeouts(Handle handle, milliseconds per_byte, milliseconds constant, milliseconds interval) {
  COMMTIMEOUTS timeouts{};
  timeouts.ReadIntervalTimeout = static_cast<DWORD>(interval.count());
  timeouts.ReadTotalTimeoutMultiplier = static_cast<DWORD>(per_byte.count());
  timeouts.ReadTotalTimeoutConstant = static_cast<DWORD>(constant.count());
  timeouts.WriteTotalTimeoutMultiplier = static_cast<DWORD>(per_byte.count());
  timeouts.WriteTotalTimeoutConstant = static_cast<DWORD>(constant.count());
  return ::SetCommTimeouts(as_handle(handle), &timeouts) != 0;
}

void serial_discard_input(Handle handle) { ::PurgeComm(as_handle(handle), PURGE_RXCLEAR); }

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
