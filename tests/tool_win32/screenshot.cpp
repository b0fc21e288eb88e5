// Renders the Windows dialog after a Read against a simulated reader to a 24-bit BMP, caption
// bar included, and then its About box (opened from the system menu) to a second one:
// velmora_win32_screenshot DIALOG.bmp ABOUT.bmp (scripts/screenshot-windows makes them PNGs).
// The clicks reach the controls as window messages, as a user's do.
#include "control_table.h"
#include "message_pump.h"
#include "win32_dialog_host.h"

#include <quennet/sim/simulator.h>

#include <commctrl.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using velmora::win32::Win32DialogHost;
namespace id = velmora::id;

bool save_window(HWND window, const char* path) {
  RECT rect;
  ::GetWindowRect(window, &rect);
  const int width = rect.right - rect.left;
  const int height = rect.bottom - rect.top;
  HDC screen = ::GetDC(nullptr);
  HDC memory = ::CreateCompatibleDC(screen);
  BITMAPINFO info{};
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, height, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HBITMAP bitmap = ::CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  const HGDIOBJ previous = ::SelectObject(memory, bitmap);
  const bool copied = ::BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY) != FALSE;
  ::GdiFlush();
  const DWORD row = static_cast<DWORD>((width * 3 + 3) & ~3);
  const DWORD image_size = row * static_cast<DWORD>(height);
  BITMAPFILEHEADER file{0x4D42, static_cast<DWORD>(sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER)) + image_size,
                        0, 0, static_cast<DWORD>(sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER))};
  info.bmiHeader.biSizeImage = image_size;
  bool written = false;
  if (copied) {
    if (std::FILE* out = std::fopen(path, "wb")) {
      written = std::fwrite(&file, sizeof file, 1, out) == 1 && std::fwrite(&info.bmiHeader, sizeof info.bmiHeader, 1, out) == 1 &&
                std::fwrite(bits, image_size, 1, out) == 1;
      written = std::fclose(out) == 0 && written;
    }
  }
  ::SelectObject(memory, previous);
  ::DeleteObject(bitmap);
  ::DeleteDC(memory);
  ::ReleaseDC(nullptr, screen);
  return written;
}

// The About box runs modally inside the system command; this timer procedure (stdcall on i686,
// so a CALLBACK function) saves it and closes it with its button.
HWND about_owner = nullptr;
const char* about_path = nullptr;
bool about_saved = false;

void CALLBACK save_about_box(HWND, UINT, UINT_PTR, DWORD) {
  HWND about = ::GetLastActivePopup(about_owner);
  if (about == about_owner) return;
  about_saved = save_window(about, about_path);
  ::SendMessageW(::GetDlgItem(about, IDOK), BM_CLICK, 0, 0);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: velmora_win32_screenshot DIALOG.bmp ABOUT.bmp\n");
    return 2;
  }
  quennet::sim::Simulator reader;
  const std::uint16_t port = reader.start_tcp();

  Win32DialogHost host;
  HWND dialog = host.open();
  if (dialog == nullptr) return 1;
  const auto item = [&](int control) { return ::GetDlgItem(dialog, control); };
  ::SendMessageW(item(id::kLanRadio), BM_CLICK, 0, 0);
  ::SendMessageW(item(id::kReaderAddress), IPM_SETADDRESS, 0, MAKEIPADDRESS(127, 0, 0, 1));
  ::SetWindowTextW(item(id::kTcpPort), std::to_wstring(port).c_str());
  ::SendMessageW(item(id::kConnect), BM_CLICK, 0, 0);
  ::SendMessageW(item(id::kRead), BM_CLICK, 0, 0);
  // No control keeps the focus: no caret in the picture.
  ::SetFocus(item(id::kLog));
  // Half a second of messages, so that everything is drawn.
  velmora::win32::pump_until(dialog, [] { return false; }, std::chrono::milliseconds(500));
  if (!save_window(dialog, argv[1])) {
    std::fprintf(stderr, "could not save %s\n", argv[1]);
    return 1;
  }
  std::printf("%s\n", argv[1]);

  // The About box runs modally inside the system command: a thread timer saves and closes it.
  about_owner = dialog;
  about_path = argv[2];
  const UINT_PTR timer = ::SetTimer(nullptr, 0, 300, save_about_box);
  ::SendMessageW(dialog, WM_SYSCOMMAND, velmora::kAboutCommand, 0);
  ::KillTimer(nullptr, timer);
  if (!about_saved) {
    std::fprintf(stderr, "could not save %s\n", argv[2]);
    return 1;
  }
  std::printf("%s\n", argv[2]);
  return 0;
}
