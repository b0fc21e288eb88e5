// Handling a dialog's messages from a test, as the dialog's own loop would: the Win32 dialog
// opened without a modal loop of its own is driven this way.
#pragma once

#include <windows.h>

#include <chrono>
#include <functional>

namespace velmora::win32 {

// Handles the waiting messages until `done` holds or `timeout` passes; returns `done()`.
inline bool pump_until(HWND dialog, const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (::IsDialogMessageW(dialog, &message)) continue;
      ::TranslateMessage(&message);
      ::DispatchMessageW(&message);
    }
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
  }
  return true;
}

}  // namespace velmora::win32
