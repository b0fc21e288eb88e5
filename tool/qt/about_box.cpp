#include "about_box.h"

#include "control_table.h"
#include "qt_dialog_host.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>

namespace velmora {
namespace {

QString qt(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

}  // namespace

AboutBox::AboutBox(QWidget* parent) : QDialog(parent) {
  setWindowTitle(qt(kAboutCaption));
  setFont(dialogFont());
  // Laid out in dialog units of this box's own font, like the main dialog.
  const QFontMetrics metrics(font());
  const int base_x = (metrics.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") / 26 + 1) / 2;
  const int base_y = metrics.height();
  const auto px = [&](int x, int y, int w, int h) { return QRect(x * base_x / 4, y * base_y / 8, w * base_x / 4, h * base_y / 8); };

  setFixedSize(px(0, 0, 235, 55).size());
  auto* icon = new QLabel(this);
  icon->setGeometry(px(11, 17, 20, 20));
  icon->setPixmap(velmoraIcon().pixmap(icon->size()));
  icon->setAccessibleName("Velmora");
  auto* version = new QLabel(qt(kAboutVersionText), this);
  version->setGeometry(px(40, 10, 119, 8));
  auto* date = new QLabel(qt(kAboutDateText), this);
  date->setGeometry(px(40, 25, 119, 8));
  auto* ok = new QPushButton(qt(kAboutOkCaption), this);
  ok->setGeometry(px(178, 7, 50, 14));
  ok->setDefault(true);
  ok->setObjectName("aboutOk");
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

}  // namespace velmora
