// The main dialog on screen: Qt widgets built from the control table (one factory per kind of
// control), driven by CVelmoraDlg through the DialogHost operations, and the dialog's events
// passed back to it. Placing the widgets and fitting their captions is qt_dialog_layout.cpp's.
#pragma once

#include "dialog_host.h"
#include "qt_dialog_layout.h"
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

class QtDialogHost : public QDialog, public DialogHost {
  Q_OBJECT

 public:
  explicit QtDialogHost(std::shared_ptr<const PortLister> ports = SystemPortLister(), QWidget* parent = nullptr);
  ~QtDialogHost() override;

  CVelmoraDlg& logic() { return *logic_; }
  // The widget of a control id (nullptr for an unknown id).
  QWidget* control(int id) const;
  // Every control of the table, labels included, in table order.
  const std::vector<PlacedControl>& placed_controls() const { return placed_; }
  // The place the table gives `spec`, in pixels of this dialog's font.
  QRect table_place(const ControlSpec& spec) const;
  FitRule fit_rule() const { return fit_rule_; }
  // The context menu while it is open, else nullptr.
  QMenu* open_menu() const { return open_menu_; }
  // Converts dialog units to pixels with this dialog's font.
  QRect to_pixels(int x, int y, int width, int height) const;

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
  void build_controls();
  // Places and sizes the controls by the table in the current font.
  void place_controls();
  // Chooses the face and, where no face will do, the room that every caption needs.
  void fit_captions();
  // Where no face fits every caption: each control grows by what its caption lacks.
  void widen_for_captions();
  bool captions_fit() const;
  // Whether the control lies over another, or past the dialog's edge, where the table does
  // not place it so.
  bool runs_into_another(const PlacedControl& placed) const;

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
QIcon velmora_icon();
// Text of the control table as a QString.
QString from_table(std::string_view text);

}  // namespace velmora
