// Where the main dialog's controls go on screen: dialog units as pixels of a font, the dialog's
// face, and how much room each caption needs to be drawn whole. QtDialogHost places its
// controls with these; the About box lays itself out in the same units.
#pragma once

#include <QFont>
#include <QRect>
#include <QString>

class QWidget;

namespace velmora {

struct ControlSpec;

// How the captions were made to fit: the table's face as the machine has it; a face whose
// Latin letters are half-width, as the table's Song face has them; or, with neither, room.
enum class FitRule { FaceInUse, HalfWidthFace, Widened };

// A control of the table and the widget that shows it.
struct PlacedControl {
  const ControlSpec* spec;
  QWidget* widget;
};

// A rectangle in dialog units as pixels of `font`: a horizontal unit is a quarter of its
// average character width, a vertical unit an eighth of its height.
QRect dialog_units_to_pixels(const QFont& font, int x, int y, int width, int height);
// The dialog font: the Chinese face the dialog was drawn for, or the nearest one installed.
QFont dialog_font();
// Where a control draws its caption: a button's or label's contents, beside a radio button's
// or check box's indicator.
QRect caption_room(const QWidget* widget);
// The caption of a label or button; empty for other controls.
QString caption_of(const QWidget* widget);
// How many pixels the caption lacks in width to be drawn whole in its room; also positive
// when a line of it is higher than the room. 0 when it fits.
int caption_shortfall(const QWidget* widget);
// Whether the face draws Latin letters and digits at most half as wide as its size.
bool has_half_width_latin(const QFont& font);

}  // namespace velmora
