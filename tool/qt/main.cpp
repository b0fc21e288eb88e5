// velmora: the reader network-settings dialog. It takes no options of its own.
#include "ip_address_edit.h"
#include "qt_dialog_host.h"

#include <QApplication>

namespace velmora {

// The application: one modal dialog, and the program ends with it.
class CVelmoraApp : public QApplication {
 public:
  CVelmoraApp(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName("Velmora");
    setApplicationVersion("1.1");
    setDesktopFileName("velmora");
    setWindowIcon(velmora_icon());
    install_ip_address_accessibility();
  }

  int run() {
    QtDialogHost dialog;
    dialog.exec();
    return 0;
  }
};

}  // namespace velmora

int main(int argc, char** argv) {
  velmora::CVelmoraApp app(argc, argv);
  return app.run();
}
