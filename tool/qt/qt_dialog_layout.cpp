// Placing the main dialog's controls and fitting their captions: every control goes where the
// table puts it in dialog units of the current font; where a caption would be cut or run into
// a neighbour, another face is tried, and failing that the control is given the room.
#include "qt_dialog_layout.h"

#include "control_table.h"
#include "qt_dialog_host.h"

#include <QCheckBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>

#include <algorithm>

namespace velmora {

QRect dialog_units_to_pixels(const QFont& font, int x, int y, int width, int height) {
  // The average is taken over the Latin letters.
  const QFontMetrics metrics(font);
  const int base_x = (metrics.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") / 26 + 1) / 2;
  const int base_y = metrics.height();
  return QRect(x * base_x / 4, y * base_y / 8, width * base_x / 4, height * base_y / 8);
}

QFont dialog_font() {
  QFont font;
  font.setFamilies(
      {from_table(kMainDialog.font_family), "SimSun", "WenQuanYi Zen Hei", "Noto Sans CJK SC", "Noto Serif CJK SC"});
  font.setPointSize(kMainDialog.font_points);
  return font;
}

QRect caption_room(const QWidget* widget) {
  QStyleOptionButton option;
  option.initFrom(widget);
  if (const auto* push = qobject_cast<const QPushButton*>(widget)) {
    option.text = push->text();
    return widget->style()->subElementRect(QStyle::SE_PushButtonContents, &option, widget);
  }
  if (const auto* radio = qobject_cast<const QRadioButton*>(widget)) {
    option.text = radio->text();
    return widget->style()->subElementRect(QStyle::SE_RadioButtonContents, &option, widget);
  }
  if (const auto* box = qobject_cast<const QCheckBox*>(widget)) {
    option.text = box->text();
    return widget->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, widget);
  }
  return widget->contentsRect();
}

QString caption_of(const QWidget* widget) {
  if (const auto* label = qobject_cast<const QLabel*>(widget)) return label->text();
  if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) return button->text();
  return {};
}

int caption_shortfall(const QWidget* widget) {
  const QString caption = caption_of(widget);
  if (caption.isEmpty()) return 0;
  const QFontMetrics metrics = widget->fontMetrics();
  const QRect room = caption_room(widget);
  if (metrics.height() > room.height()) return std::max(1, metrics.horizontalAdvance(caption) - room.width());
  return std::max(0, metrics.horizontalAdvance(caption) - room.width());
}

bool has_half_width_latin(const QFont& font) {
  const QFontMetrics metrics(font);
  for (const QChar c : QStringLiteral("0123456789ABCDEFx()"))
    if (metrics.horizontalAdvance(c) * 2 > QFontInfo(font).pixelSize()) return false;
  return true;
}

QRect QtDialogHost::to_pixels(int x, int y, int width, int height) const {
  return dialog_units_to_pixels(font(), x, y, width, height);
}

QRect QtDialogHost::table_place(const ControlSpec& spec) const {
  return to_pixels(spec.rect.x, spec.rect.y, spec.rect.width, spec.rect.height);
}

void QtDialogHost::place_controls() {
  setFixedSize(to_pixels(0, 0, kMainDialog.width, kMainDialog.height).size());
  for (const PlacedControl& placed : placed_) {
    QRect place = table_place(*placed.spec);
    if (const auto* label = qobject_cast<QLabel*>(placed.widget)) {
      // The table gives most labels no size: a label is as large as its text, or as its
      // place in the table where that is larger.
      place.setSize(place.size().expandedTo(label->sizeHint()));
    } else if (placed.spec->kind == ControlKind::ComboBox) {
      // A combo box's height in the table includes its drop-down list.
      place.setHeight(placed.widget->sizeHint().height());
    }
    placed.widget->setGeometry(place);
  }
}

bool QtDialogHost::runs_into_another(const PlacedControl& placed) const {
  const QRect at = placed.widget->geometry();
  if (!rect().contains(at)) return true;
  for (const PlacedControl& other : placed_) {
    if (&other == &placed || !other.widget->isVisibleTo(this)) continue;
    // The table itself lays the group lines over the buttons below them.
    if (at.intersects(other.widget->geometry()) && !table_place(*placed.spec).intersects(table_place(*other.spec)))
      return true;
  }
  return false;
}

bool QtDialogHost::captions_fit() const {
  for (const PlacedControl& placed : placed_)
    if (placed.widget->isVisibleTo(this) && (caption_shortfall(placed.widget) > 0 || runs_into_another(placed)))
      return false;
  return true;
}

void QtDialogHost::fit_captions() {
  place_controls();
  if (captions_fit()) {
    fit_rule_ = FitRule::FaceInUse;
    return;
  }
  // The captions were sized for a Song face, whose Latin letters and digits are half as wide
  // as its Chinese characters; a face with wider ones can leave a caption no room.
  const QFont in_use = font();
  for (const char* face : {"AR PL UMing CN", "AR PL UMing TW", "AR PL SungtiL GB", "NSimSun"}) {
    QFont candidate(QString::fromLatin1(face), kMainDialog.font_points);
    if (!QFontDatabase::hasFamily(candidate.family()) || !has_half_width_latin(candidate)) continue;
    setFont(candidate);
    place_controls();
    if (captions_fit()) {
      fit_rule_ = FitRule::HalfWidthFace;
      return;
    }
  }
  setFont(in_use);
  place_controls();
  widen_for_captions();
  fit_rule_ = FitRule::Widened;
}

void QtDialogHost::widen_for_captions() {
  // No text is drawn smaller than the table's 9 points, so the last resort is room: a control
  // grows by what its caption lacks, and a control it then runs into gives up those columns.
  for (const PlacedControl& placed : placed_)
    if (const int lacking = caption_shortfall(placed.widget); lacking > 0)
      placed.widget->resize(placed.widget->width() + lacking, placed.widget->height());
  for (const PlacedControl& grown : placed_) {
    for (const PlacedControl& other : placed_) {
      QRect at = other.widget->geometry();
      const QRect grown_at = grown.widget->geometry();
      if (&other == &grown || !grown.widget->isVisibleTo(this) || !other.widget->isVisibleTo(this)) continue;
      if (!at.intersects(grown_at) || at.left() <= grown_at.left()) continue;
      if (table_place(*grown.spec).intersects(table_place(*other.spec))) continue;
      at.setLeft(grown_at.right() + 1);
      other.widget->setGeometry(at);
    }
  }
}

}  // namespace velmora
