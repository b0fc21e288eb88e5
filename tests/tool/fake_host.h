// A dialog host without a screen: every control's state as the logic left it, built from the
// control table, plus what a user does to the dialog (clicks, timer ticks) and what the
// dialog showed besides its controls (warning boxes, the About box, its end).
//
// An operation on an id the table does not have, or on a control of the wrong kind, is a test
// failure: the logic addresses its controls by id, and a wrong id is a real fault.
#pragma once

#include "control_table.h"
#include "dialog_host.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

class CVelmoraDlg;

namespace testing_support {

struct ComboEntry {
  std::string text;
  std::string detail;
};

struct ControlState {
  ControlKind kind = ControlKind::Label;
  std::string text;
  bool enabled = true;
  bool visible = true;
  bool checked = false;
  bool sorted = false;
  int typing_limit = 0;
  int radio_group = -1;  // radio buttons of one group exclude each other
  std::vector<ComboEntry> entries;
  int selection = -1;
  std::vector<std::string> list;
  int list_top = 0;
  // Every text and enabled state the logic set, in order.
  std::vector<std::string> texts_set;
  std::vector<bool> enabled_set;
};

struct TimerState {
  bool running = false;
  int period_ms = 0;
};

class FakeHost : public DialogHost {
 public:
  FakeHost();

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

  // ---- What the user does
  // The dialog whose handlers clicks and ticks reach.
  void attach(CVelmoraDlg& dialog) { dialog_ = &dialog; }
  // A click as the user makes it: a hidden or disabled control gets none (false); a radio
  // button becomes checked, a check box toggles; then the dialog's OnCommand. Connecting over
  // TCP anywhere but the loopback network is refused as a test failure.
  bool click(int control);
  // A tick of a running timer reaches the dialog's OnTimer (true); a stopped one has none.
  bool tick(int timer_id);
  // Selects the entry of combo box 1000 with this text; false when there is none.
  bool select_port(const std::string& entry);

  // ---- What the dialog shows
  const ControlState& control(int id) const;
  bool enabled(int id) const { return control(id).enabled; }
  bool visible(int id) const { return control(id).visible; }
  std::vector<std::string> combo_texts(int id) const;
  const std::vector<std::string>& list(int id) const { return control(id).list; }
  const TimerState& timer(int timer_id) const;
  std::optional<int> focus() const { return focus_; }
  const std::vector<std::string>& warnings() const { return warnings_; }
  int about_runs() const { return about_runs_; }
  std::optional<DialogEnd> end() const { return end_; }

 private:
  ControlState& at(int id, std::initializer_list<ControlKind> kinds);
  const ControlState& at(int id, std::initializer_list<ControlKind> kinds) const;

  std::map<int, ControlState> controls_;
  mutable ControlState missing_;
  std::map<int, TimerState> timers_;
  std::optional<int> focus_;
  std::vector<std::string> warnings_;
  int about_runs_ = 0;
  std::optional<DialogEnd> end_;
  CVelmoraDlg* dialog_ = nullptr;
};

}  // namespace testing_support
}  // namespace velmora
