// What the dialog logic needs of a dialog toolkit, control by control. The Qt host implements
// it for the screen, a fake implements it for the tests; the logic never sees a widget.
#pragma once

#include <string>

namespace velmora {

enum class DialogEnd { Accepted, Cancelled };

class DialogHost {
 public:
  virtual ~DialogHost() = default;

  // Text of an edit, a button's caption, or an address control's address in dotted decimal
  // form (four numbers joined by dots); "" while a field of the address control is blank, so
  // that a blank address never reads as a typed 0.0.0.0. Text is UTF-8.
  virtual std::string text(int control) const = 0;
  // An address control takes dotted decimal text and shows its four numbers; "" blanks it.
  virtual void set_text(int control, const std::string& text) = 0;

  virtual void set_enabled(int control, bool enabled) = 0;
  virtual void set_visible(int control, bool visible) = 0;
  virtual bool checked(int control) const = 0;
  virtual void set_checked(int control, bool checked) = 0;
  // Edits: the most characters that can be typed or pasted in.
  virtual void set_typing_limit(int control, int characters) = 0;
  // Gives the control the focus and selects all of its text.
  virtual void focus_and_select_all(int control) = 0;

  // Combo boxes. A sorted combo box keeps its entries in order of their text; the selection
  // is -1 when nothing is selected. `detail` is shown on demand (a tooltip), or not at all.
  virtual void combo_clear(int control) = 0;
  virtual void combo_add(int control, const std::string& entry, const std::string& detail) = 0;
  virtual int combo_selection(int control) const = 0;
  virtual void combo_select(int control, int index) = 0;
  virtual std::string combo_entry(int control, int index) const = 0;

  // List boxes: entries stay in the order of adding.
  virtual void list_add(int control, const std::string& entry) = 0;
  virtual int list_count(int control) const = 0;
  virtual void list_set_top(int control, int index) = 0;
  virtual void list_clear(int control) = 0;

  // A periodic timer; its ticks come back as the dialog's OnTimer(timer_id) on the dialog's
  // own thread, between other events. Starting a running timer restarts it.
  virtual void start_timer(int timer_id, int period_ms) = 0;
  virtual void stop_timer(int timer_id) = 0;

  // A modal warning box with an exclamation icon.
  virtual void warn(const std::string& message) = 0;
  // Runs the About box modally.
  virtual void run_about_box() = 0;
  // Ends the dialog; the program ends with it.
  virtual void end_dialog(DialogEnd how) = 0;
};

}  // namespace velmora
