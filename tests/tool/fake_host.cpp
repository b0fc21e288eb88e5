/*
 * Builds a state record for the dialog's controls from the control table and lets the dialog logic
 * and the tests work on the same records. Control access goes through at(), which reports an
 * unknown id or a wrong kind as a test failure but still returns a record, so the test runs on.
 * User actions go the other way: click and tick check the state and then call the attached dialog,
 * whose handlers may call back into the setters here. A dialog must therefore be attached before
 * either is used. No timer fires by itself; a test moves it with tick.
 */
#include "fake_host.h"

#include "velmora_dlg.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace velmora::testing_support {
namespace {

using K = ControlKind;

// Label is missing here, so even the operations open to the widest range of controls fail on one.
constexpr std::initializer_list<K> kAnyKind = {K::Edit,       K::IpAddress, K::ComboBox,   K::PushButton,
                                               K::CheckBox, K::RadioButton, K::ListBox};
// List boxes are left out because their lines are kept in `list`, not in `text`.
constexpr std::initializer_list<K> kTexts = {K::Edit, K::IpAddress, K::ComboBox, K::PushButton, K::CheckBox,
                                             K::RadioButton};
constexpr std::initializer_list<K> kChecks = {K::CheckBox, K::RadioButton};

bool is_loopback(const std::string& address) { return address.rfind("127.", 0) == 0; }

}  // namespace

FakeHost::FakeHost() {
  int group = -1;
  for (const ControlSpec& row : main_dialog_controls()) {
    // These rows are skipped before group_start is looked at, so one of them can never begin a new
    // radio group.
    if (row.id == id::kStatic) continue;
    ControlState state;
    state.kind = row.kind;
    state.text = std::string(row.caption);
    state.enabled = row.enabled;
    state.visible = row.visible;
    state.checked = row.checked;
    state.sorted = row.sorted;
    state.typing_limit = row.typing_limit;
    // A group runs from a control that starts one up to the next that does.
    if (row.group_start) ++group;
    // Other kinds keep -1, and so does a radio button placed before the first group start;
    // set_checked then excludes nothing for them.
    if (row.kind == K::RadioButton) state.radio_group = group;
    if (row.id == id::kCombo1033)
      for (std::string_view item : combo1033_items()) state.entries.push_back({std::string(item), ""});
    controls_.emplace(row.id, std::move(state));
  }
}

ControlState& FakeHost::at(int id, std::initializer_list<K> kinds) {
  const auto found = controls_.find(id);
  if (found == controls_.end()) {
    ADD_FAILURE() << "the dialog has no control " << id;
    // The spare record is reset on each miss, so what was written through one wrong id does not
    // show up at the next.
    return missing_ = ControlState{};
  }
  // A wrong kind is reported, yet the real control is returned and the operation still takes
  // effect on it.
  if (std::find(kinds.begin(), kinds.end(), found->second.kind) == kinds.end())
    ADD_FAILURE() << "control " << id << " is not of a kind this operation works on";
  return found->second;
}

const ControlState& FakeHost::at(int id, std::initializer_list<K> kinds) const {
  // The cast lets both overloads share one lookup. The lookup itself changes nothing but missing_,
  // which is mutable for this reason.
  return const_cast<FakeHost*>(this)->at(id, kinds);
}

const ControlState& FakeHost::control(int id) const { return at(id, kAnyKind); }

std::string FakeHost::text(int control) const { return at(control, kTexts).text; }

void FakeHost::set_text(int control, const std::string& text) {
  ControlState& state = at(control, kTexts);
  state.text = text;
  // The history also takes texts that a test sets itself, while combo_select and combo_clear
  // change the text without adding to it.
  state.texts_set.push_back(text);
}

void FakeHost::set_enabled(int control, bool enabled) {
  ControlState& state = at(control, kAnyKind);
  state.enabled = enabled;
  state.enabled_set.push_back(enabled);
}

void FakeHost::set_visible(int control, bool visible) { at(control, kAnyKind).visible = visible; }

bool FakeHost::checked(int control) const { return at(control, kChecks).checked; }

void FakeHost::set_checked(int control, bool checked) {
  ControlState& state = at(control, kChecks);
  // The loop clears the whole group, this button included, so its own state must be set
  // afterwards. Unchecking a button leaves the others alone, and a group may end up with none
  // checked.
  if (checked && state.radio_group >= 0)
    for (auto& [other_id, other] : controls_)
      if (other.radio_group == state.radio_group) other.checked = false;
  state.checked = checked;
}

void FakeHost::set_typing_limit(int control, int characters) { at(control, {K::Edit}).typing_limit = characters; }

void FakeHost::focus_and_select_all(int control) {
  // Called only for its checks on the id; the returned state is not needed.
  at(control, kAnyKind);
  focus_ = control;
}

void FakeHost::combo_clear(int control) {
  ControlState& state = at(control, {K::ComboBox});
  state.entries.clear();
  state.selection = -1;
  state.text.clear();
}

void FakeHost::combo_add(int control, const std::string& entry, const std::string& detail) {
  ControlState& state = at(control, {K::ComboBox});
  auto place = state.entries.end();
  if (state.sorted)
    place = std::upper_bound(state.entries.begin(), state.entries.end(), entry,
                             [](const std::string& text, const ComboEntry& e) { return text < e.text; });
  // The index must be taken before the insert, which can invalidate `place`. Example: with COM6
  // selected at 0, adding COM10 to a sorted box gives index 0, as '1' sorts before '6', and the
  // selection moves to 1. With nothing selected, -1 is below any index and stays.
  const int index = static_cast<int>(place - state.entries.begin());
  state.entries.insert(place, {entry, detail});
  // The selected entry stays selected when one is put before it.
  if (state.selection >= index) ++state.selection;
}

int FakeHost::combo_selection(int control) const { return at(control, {K::ComboBox}).selection; }

void FakeHost::combo_select(int control, int index) {
  ControlState& state = at(control, {K::ComboBox});
  // An index out of range is no failure here: it removes the selection and empties the text, so
  // passing -1 deselects.
  const bool valid = index >= 0 && index < static_cast<int>(state.entries.size());
  state.selection = valid ? index : -1;
  state.text = valid ? state.entries[static_cast<std::size_t>(index)].text : "";
}

std::string FakeHost::combo_entry(int control, int index) const {
  const ControlState& state = at(control, {K::ComboBox});
  // Unlike combo_select, reading an entry that does not exist fails the test, so a caller must
  // rule out a selection of -1 first.
  if (index < 0 || index >= static_cast<int>(state.entries.size())) {
    ADD_FAILURE() << "combo box " << control << " has no entry " << index;
    return "";
  }
  return state.entries[static_cast<std::size_t>(index)].text;
}

void FakeHost::list_add(int control, const std::string& entry) { at(control, {K::ListBox}).list.push_back(entry); }

int FakeHost::list_count(int control) const { return static_cast<int>(at(control, {K::ListBox}).list.size()); }

void FakeHost::list_set_top(int control, int index) { at(control, {K::ListBox}).list_top = index; }

void FakeHost::list_clear(int control) {
  ControlState& state = at(control, {K::ListBox});
  state.list.clear();
  state.list_top = 0;
}

void FakeHost::start_timer(int timer_id, int period_ms) { timers_[timer_id] = {true, period_ms}; }

// Stopping a timer that was never started just creates a stopped record, and a stopped timer keeps
// its last period.
void FakeHost::stop_timer(int timer_id) { timers_[timer_id].running = false; }

void FakeHost::warn(const std::string& message) { warnings_.push_back(message); }

void FakeHost::run_about_box() { ++about_runs_; }

void FakeHost::end_dialog(DialogEnd how) {
  // The second end is reported and then still replaces the first.
  if (end_) ADD_FAILURE() << "the dialog ended twice";
  end_ = how;
}

bool FakeHost::click(int control) {
  if (dialog_ == nullptr) {
    ADD_FAILURE() << "no dialog attached";
    return false;
  }
  ControlState& state = at(control, {K::PushButton, K::CheckBox, K::RadioButton});
  if (!state.visible || !state.enabled) return false;
  // The guard looks at the caption, so it covers the button only while it reads "Connect"; under
  // another caption the click goes through whatever the address is.
  if (control == id::kConnect && state.text == "Connect" && checked(id::kLanRadio) &&
      !is_loopback(text(id::kReaderAddress))) {
    ADD_FAILURE() << "a test must connect to the simulator on 127.0.0.1, not to " << text(id::kReaderAddress);
    return false;
  }
  if (state.kind == K::RadioButton) set_checked(control, true);
  if (state.kind == K::CheckBox) state.checked = !state.checked;
  // The handler runs last because it may read the new checked state. True then means only that the
  // command was delivered, not that it succeeded.
  dialog_->OnCommand(control);
  return true;
}

bool FakeHost::tick(int timer_id) {
  if (dialog_ == nullptr) {
    ADD_FAILURE() << "no dialog attached";
    return false;
  }
  // A tick does not stop the timer, so it can be ticked again until the logic calls stop_timer.
  if (!timer(timer_id).running) return false;
  dialog_->OnTimer(timer_id);
  return true;
}

bool FakeHost::select_port(const std::string& entry) {
  const std::vector<std::string> texts = combo_texts(id::kPortCombo);
  const auto found = std::find(texts.begin(), texts.end(), entry);
  if (found == texts.end()) return false;
  // The selection changes without an OnCommand, so the logic learns of it only when it next reads
  // the combo box. Of several equal entries the first is taken.
  combo_select(id::kPortCombo, static_cast<int>(found - texts.begin()));
  return true;
}

std::vector<std::string> FakeHost::combo_texts(int id) const {
  std::vector<std::string> texts;
  for (const ComboEntry& entry : at(id, {K::ComboBox}).entries) texts.push_back(entry.text);
  return texts;
}

const TimerState& FakeHost::timer(int timer_id) const {
  // A timer never started reads as this shared stopped record, so a query adds nothing to timers_.
  static const TimerState kNever;
  const auto found = timers_.find(timer_id);
  return found == timers_.end() ? kNever : found->second;
}

}  // namespace velmora::testing_support
