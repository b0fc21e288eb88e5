// The main dialog on screen: Qt widgets built from the control table, placed so that every
// caption is drawn whole in the fonts at hand, driven by CVelmoraDlg through the DialogHost
// operations, and the dialog's events passed back to it.
#pragma once

#include "dialog_host.h"
#include "velmora_dlg.h"

#include <QDialog>
#include <QIcon>

#include <map>
#include <memory>
#include <string_view>
#include <vector>

class QLabel;
class QMenu;
class QTimer;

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

class QtDialogHost : public QDialog, public DialogHost {
  Q_OBJECT

 public:
  explicit QtDialogHost(std::shared_ptr<const PortLister> ports = SystemPortLister(), QWidget* parent = nullptr);
  ~QtDialogHost() override;

  CVelmoraDlg& logic() { return *logic_; }
  // The widget of a control id (nullptr for an unknown id).
  QWidget* control(int id) const;
  // Every control of the table, labels included, in table order.
  const std::vector<PlacedControl>& placedControls() const { return placed_; }
  // The place the table gives `spec`, in pixels of this dialog's font.
  QRect tablePlace(const ControlSpec& spec) const;
  FitRule fitRule() const { return fit_rule_; }
  // The context menu while it is open, else nullptr.
  QMenu* openMenu() const { return open_menu_; }
  // Converts dialog units to pixels with this dialog's font.
  QRect toPixels(int x, int y, int width, int height) const;

  // ---- DialogHost
  std::string text(int control) const override;
  void set_text(int control, const std::string& text) override;
  void set_enabled(int control, bool enabled) override;
  void set_visible(int control, bool visible) override;
  bool checked(int control) const override;
  void set_checked(int control, bool checked) override;
  void set_typing_limit(int control, int characters) override;
  void focus_and_select_all(int control) override;
  void combo_clear(int control) override;
  void combo_add(int control, const std::string& entry, const std::string& detail) override;
  int combo_selection(int control) const override;
  void combo_select(int control, int index) override;
  std::string combo_entry(int control, int index) const override;
  void list_add(int control, const std::string& entry) override;
  int list_count(int control) const override;
  void list_set_top(int control, int index) override;
  void list_clear(int control) override;
  void start_timer(int timer_id, int period_ms) override;
  void stop_timer(int timer_id) override;
  void warn(const std::string& message) override;
  void run_about_box() override;
  void end_dialog(DialogEnd how) override;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  void buildControls();
  // Places and sizes the controls by the table in the current font.
  void placeControls();
  // Chooses the face and, where no face will do, the room that every caption needs.
  void fitCaptions();
  bool captionsFit() const;
  // Whether the control lies over another, or past the dialog's edge, where the table does
  // not place it so.
  bool runsIntoAnother(const PlacedControl& placed) const;

  std::unique_ptr<CVelmoraDlg> logic_;
  std::vector<PlacedControl> placed_;
  FitRule fit_rule_ = FitRule::FaceInUse;
  std::map<int, QWidget*> controls_;
  std::map<int, QLabel*> labels_;  // by the control each one names
  std::map<int, QTimer*> timers_;
  QIcon icon_;
  QMenu* open_menu_ = nullptr;
  bool ending_ = false;
};

// The application icon.
QIcon velmoraIcon();
// Text of the control table as a QString.
QString fromTable(std::string_view text);
// A rectangle in dialog units as pixels of `font`: a horizontal unit is a quarter of its
// average character width, a vertical unit an eighth of its height.
QRect dialogUnitsToPixels(const QFont& font, int x, int y, int width, int height);
// The dialog font: the Chinese face the dialog was drawn for, or the nearest one installed.
QFont dialogFont();
// Where a control draws its caption: a button's or label's contents, beside a radio button's
// or check box's indicator.
QRect captionRoom(const QWidget* widget);
// The caption of a label or button; empty for other controls.
QString captionOf(const QWidget* widget);
// How many pixels the caption lacks in width to be drawn whole in its room; also positive
// when a line of it is higher than the room. 0 when it fits.
int captionShortfall(const QWidget* widget);
// Whether the face draws Latin letters and digits at most half as wide as its size.
bool hasHalfWidthLatin(const QFont& font);

}  // namespace velmora
