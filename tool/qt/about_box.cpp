#include "about_box.h"

#include "control_table.h"
#include "qt_dialog_host.h"

#include <QLabel>
#include <QPushButton>

namespace velmora {
AboutBox::AboutBox(QWidget* parent) : QDialog(parent) {
  setWindowTitle(from_table(kAboutCaption));
  // The face the main dialog chose for its captions.
  setFont(parent != nullptr ? parent->font() : dialog_font());
  // Laid out in dialog units of this box's own font, like the main dialog.
  const auto px = [this](int x, int y, int w, int h) { return dialog_units_to_pixels(font(), x, y, w, h); };

  setFixedSize(px(0, 0, 235, 55).size());
  auto* icon = new QLabel(this);
  icon->setGeometry(px(11, 17, 20, 20));
  icon->setPixmap(velmora_icon().pixmap(icon->size()));
  icon->setAccessibleName("Velmora");
  auto* version = new QLabel(from_table(kAboutVersionText), this);
  version->setGeometry(px(40, 10, 119, 8));
  auto* date = new QLabel(from_table(kAboutDateText), this);
  date->setGeometry(px(40, 25, 119, 8));
  auto* ok = new QPushButton(from_table(kAboutOkCaption), this);
  ok->setGeometry(px(178, 7, 50, 14));
  ok->setDefault(true);
  ok->setObjectName("aboutOk");
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

}  // namespace velmora
