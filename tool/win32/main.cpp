// velmora.exe: the reader network-settings dialog on Windows. It takes no options of its own.
#include "win32_dialog_host.h"

#include <windows.h>

namespace velmora::win32 {

// The application: one modal dialog, and the program ends with it, whatever its result.
class CVelmoraApp {
 public:
  int run() {
    Win32DialogHost dialog;
    dialog.run();
    return 0;
  }
};

}  // namespace velmora::win32

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  velmora::win32::CVelmoraApp app;
  return app.run();
}
