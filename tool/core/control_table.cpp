/*
 * Builds the main dialog's controls once, as a constant vector, and answers lookups from it: the
 * whole list, one control by its id, or the caption of the label that names a control. Small
 * helpers make each entry from the defaults of ControlSpec and then change what differs. The
 * lookups share that one vector, so the pointers, spans and captions they return stay valid until
 * the program's statics are destroyed. The items of combo box 1033 are kept apart, in a static
 * array of their own.
 */
#include "control_table.h"

#include <array>
#include <string>

namespace velmora {
namespace {

using K = ControlKind;

// Width and height stay 0 here; the two separator lines set theirs afterwards through with(). A
// `names` of 0 means the label names no control.
ControlSpec label(std::string_view caption, int x, int y, int names = 0, bool visible = true, bool enabled = true) {
  // The values go in by position, so the order of the first five members of ControlSpec matters.
  ControlSpec spec{id::kStatic, K::Label, caption, {x, y, 0, 0}, names};
  spec.tab_stop = false;
  spec.visible = visible;
  spec.enabled = enabled;
  return spec;
}

ControlSpec control(int control_id, K kind, std::string_view caption, DialogRect rect) {
  return ControlSpec{control_id, kind, caption, rect};
}

// Takes the entry by value, lets `edit` change that copy and returns it, so an entry with unusual
// settings is still one expression in the list below.
template <typename Edit>
ControlSpec with(ControlSpec spec, Edit edit) {
  edit(spec);
  return spec;
}

constexpr std::string_view kSeparator =
    "----------------------------------------------------------------------------------";

// Built on the first call, so callers do not depend on the order in which other statics are
// initialised.
const std::vector<ControlSpec>& table() {
  // Captions are views that own no text: each must come from a literal or something that lives as
  // long as the table. Set, Read and Reset start disabled, because EnterLinkState enables them
  // once a link is open.
  static const std::vector<ControlSpec> controls = {
      with(control(id::kEdit1006, K::Edit, "", {182, 86, 16, 14}),
           [](ControlSpec& c) { c.border = c.auto_hscroll = true; c.typing_limit = 24; c.visible = false; }),
      control(id::kIp, K::IpAddress, "", {52, 78, 96, 15}),
      control(id::kMask, K::IpAddress, "", {52, 98, 96, 15}),
      control(id::kGateway, K::IpAddress, "", {51, 118, 96, 15}),
      control(id::kDestIp, K::IpAddress, "", {52, 140, 96, 15}),
      with(control(id::kDestPort, K::Edit, "", {52, 160, 40, 14}),
           [](ControlSpec& c) { c.border = c.digits_only = true; c.typing_limit = 5; }),
      with(control(id::kEdit1003, K::Edit, "", {160, 108, 40, 14}),
           [](ControlSpec& c) { c.border = true; c.visible = c.enabled = false; }),
      label("COM", 29, 9, id::kPortCombo),
      with(control(id::kPortCombo, K::ComboBox, "", {57, 6, 48, 92}),
           [](ControlSpec& c) { c.editable = c.sorted = c.vertical_scroll = true; }),
      control(id::kSearchCom, K::PushButton, "Seach COM", {8, 27, 104, 14}),
      label("MAC", 30, 62, id::kMac),
      label("IP", 30, 82, id::kIp),
      label("Mask", 30, 101, id::kMask),
      label("Gate", 29, 123, id::kGateway),
      label("Dist IP", 18, 144, id::kDestIp),
      label("Dist Port", 9, 161, id::kDestPort),
      with(control(id::kCheck1002, K::CheckBox, "", {180, 96, 16, 10}), [](ControlSpec& c) { c.visible = false; }),
      label("频点", 170, 81, 0, false, false),
      label("(0-127)", 162, 86, 0, false, false),
      with(control(id::kSet, K::PushButton, "Set", {58, 214, 67, 27}), [](ControlSpec& c) { c.enabled = false; }),
      with(control(id::kRead, K::PushButton, "Read", {154, 214, 67, 27}), [](ControlSpec& c) { c.enabled = false; }),
      control(id::kConnect, K::PushButton, "Connect", {156, 24, 68, 19}),
      with(label(kSeparator, 28, 47), [](ControlSpec& c) { c.rect.width = 325; c.rect.height = 8; }),
      with(control(id::kMac, K::Edit, "", {52, 60, 91, 14}),
           [](ControlSpec& c) { c.border = c.auto_hscroll = true; c.typing_limit = 12; }),
      label("(Ex:00E04C554800)", 145, 63),
      with(label(kSeparator, 25, 207), [](ControlSpec& c) { c.rect.width = 325; c.rect.height = 8; }),
      with(control(id::kCommandMode, K::RadioButton, "命令模式", {156, 92, 48, 10}),
           [](ControlSpec& c) { c.group_start = true; c.visible = false; }),
      with(control(id::kAutoMode, K::RadioButton, "自动模式", {159, 94, 48, 10}), [](ControlSpec& c) { c.visible = false; }),
      // The dialog's start hides these two.
      control(id::kSerialCheck, K::CheckBox, "串口", {170, 98, 32, 10}),
      control(id::kLanCheck, K::CheckBox, "网口", {174, 96, 32, 10}),
      with(control(id::kCombo1033, K::ComboBox, "", {176, 84, 16, 129}),
           [](ControlSpec& c) { c.visible = c.enabled = false; }),
      with(control(id::kReset, K::PushButton, "Reset", {250, 214, 67, 27}), [](ControlSpec& c) { c.enabled = false; }),
      with(control(id::kLog, K::ListBox, "", {215, 57, 166, 130}),
           [](ControlSpec& c) { c.border = c.vertical_scroll = true; }),
      control(id::kClear, K::PushButton, "Clear", {330, 190, 50, 14}),
      with(control(id::kValue16, K::Edit, "", {176, 80, 25, 14}),
           [](ControlSpec& c) { c.border = c.digits_only = true; c.visible = false; }),
      control(id::kReaderAddress, K::IpAddress, "", {279, 7, 103, 15}),
      with(control(id::kTcpPort, K::Edit, "", {279, 28, 51, 15}),
           [](ControlSpec& c) { c.border = c.digits_only = true; c.typing_limit = 5; }),
      label("IP", 247, 11, id::kReaderAddress),
      label("Port", 247, 31, id::kTcpPort),
      with(control(id::kComRadio, K::RadioButton, "COM", {122, 6, 45, 13}),
           [](ControlSpec& c) { c.tab_stop = false; c.checked = true; }),
      with(control(id::kLanRadio, K::RadioButton, "LAN", {187, 7, 45, 13}), [](ControlSpec& c) { c.tab_stop = false; }),
      with(control(id::kStartServer, K::PushButton, "启动服务器", {168, 81, 20, 16}),
           [](ControlSpec& c) { c.visible = false; }),
  };
  return controls;
}

}  // namespace

std::span<const ControlSpec> main_dialog_controls() { return table(); }

const ControlSpec* find_control(int control_id) {
  // The labels share the id -1, so a search would give the first one, "COM", whichever was meant.
  if (control_id == id::kStatic) return nullptr;
  for (const ControlSpec& spec : table())
    if (spec.id == control_id) return &spec;
  return nullptr;
}

// The first match in table order wins: kDestPort gives "Dist Port". Pass a real control's id,
// since 0 would match the labels that name nothing.
std::string_view label_of(int control_id) {
  for (const ControlSpec& spec : table())
    if (spec.kind == K::Label && spec.names == control_id) return spec.caption;
  // Reached by controls without a label, such as kConnect, which carries its own caption.
  return {};
}

std::vector<std::string_view> combo1033_items() {
  // The array owns the number texts, because std::to_string returns temporaries that a view must
  // not outlive. Each text equals its index, so the 65 entries end at "64".
  static const std::array<std::string, 65> items = [] {
    std::array<std::string, 65> texts;
    for (std::size_t i = 0; i < texts.size(); ++i) texts[i] = std::to_string(i);
    return texts;
  }();
  // Each call makes a new vector for the caller, but its views all point into the static array.
  return {items.begin(), items.end()};
}

}  // namespace velmora
