// Renders the dialog after a Read against a simulated reader to a PNG: velmora_screenshot OUT.png
#include "../support/port_listers.h"
#include "control_table.h"
#include "ip_address_edit.h"
#include "qt_dialog_host.h"

#include <quennet/sim/simulator.h>

#include <QApplication>
#include <QTest>
#include <QTimer>

#include <cstdio>

// Starts a simulated reader on a local TCP port, drives the dialog's own connect and read handlers
// against it, and saves the resulting window as an image. It exits with 2 on wrong usage and 1
// when the window never shows or the image can't be saved.
int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // Checked after QApplication, which removes the Qt options it knows from argc.
  if (argc != 2) {
    std::fprintf(stderr, "usage: velmora_screenshot OUT.png\n");
    return 2;
  }
  velmora::install_ip_address_accessibility();
  quennet::sim::Simulator reader;
  const std::uint16_t port = reader.start_tcp();

  velmora::QtDialogHost dialog(
      std::make_shared<velmora::testing_support::FixedPortLister>(std::vector<velmora::PortFound>{}));
  dialog.show();
  if (!QTest::qWaitForWindowExposed(&dialog)) return 1;
  dialog.set_text(velmora::id::kReaderAddress, "127.0.0.1");
  dialog.set_text(velmora::id::kTcpPort, std::to_string(port));
  dialog.set_checked(velmora::id::kLanRadio, true);
  dialog.logic().OnConnect();
  dialog.logic().OnRead();
  // Runs the event loop so that pending repaints are done before the grab.
  QTest::qWait(200);
  if (!dialog.grab().save(QString::fromLocal8Bit(argv[1]))) return 1;
  std::printf("%s\n", argv[1]);
  return 0;
}
