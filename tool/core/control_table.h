// The main dialog's controls as data: id, kind, caption, place and size in dialog units,
// settings and initial state, in template order (which is also the tab order). The dialog
// logic, the fake host of the tests and the Qt host all build on this one table.
#pragma once

#include <span>
#include <string_view>
#include <vector>

namespace velmora {

// Control ids. The ids are the dialog's own and are fixed by its interface, hidden controls
// included: a control that nothing in the dialog gives a purpose (edits 1003 and 1006, check
// box 1002, combo box 1033) keeps its number as its name rather than a guessed meaning.
namespace id {
inline constexpr int kStatic = -1;  // labels: no id of their own
inline constexpr int kPortCombo = 1000;
inline constexpr int kSearchCom = 1001;
inline constexpr int kCheck1002 = 1002;
inline constexpr int kEdit1003 = 1003;
inline constexpr int kSet = 1004;
inline constexpr int kRead = 1005;
inline constexpr int kEdit1006 = 1006;
inline constexpr int kMac = 1007;
inline constexpr int kDestPort = 1012;
inline constexpr int kIp = 1013;
inline constexpr int kMask = 1014;
inline constexpr int kGateway = 1015;
inline constexpr int kDestIp = 1016;
inline constexpr int kConnect = 1017;
inline constexpr int kCommandMode = 1029;
inline constexpr int kAutoMode = 1030;
inline constexpr int kSerialCheck = 1031;
inline constexpr int kLanCheck = 1032;
inline constexpr int kCombo1033 = 1033;
inline constexpr int kReset = 1034;
inline constexpr int kLog = 1035;
inline constexpr int kClear = 1036;
inline constexpr int kValue16 = 1037;
inline constexpr int kReaderAddress = 1039;
inline constexpr int kTcpPort = 1040;
inline constexpr int kComRadio = 1041;
inline constexpr int kLanRadio = 1042;
inline constexpr int kStartServer = 1043;
}  // namespace id

enum class ControlKind { Label, Edit, IpAddress, ComboBox, PushButton, CheckBox, RadioButton, ListBox };

// A place in dialog units; a label's size is its text's, so it has none of its own.
struct DialogRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

struct ControlSpec {
  int id;
  ControlKind kind;
  std::string_view caption;  // a button's or label's caption
  DialogRect rect;
  int names = 0;             // a label: the control it names
  // Settings.
  int typing_limit = 0;  // characters; 0: none
  bool digits_only = false;
  bool border = false;
  bool auto_hscroll = false;
  bool tab_stop = true;      // every control but the labels and the two link radio buttons
  bool group_start = false;  // starts a radio group
  bool editable = false;     // combo box: drop-down with an edit field (else a list)
  bool sorted = false;
  bool vertical_scroll = false;
  // Initial state.
  bool visible = true;
  bool enabled = true;
  bool checked = false;
};

struct DialogSpec {
  std::string_view caption;
  int width;
  int height;
  std::string_view font_family;
  int font_points;
};

inline constexpr DialogSpec kMainDialog{"Velmora V1.1", 394, 247, "宋体", 9};

// The About box (a dialog of its own with a fixed content).
inline constexpr std::string_view kAboutCaption = "关于 Velmora";
inline constexpr std::string_view kAboutVersionText = "Velmora 1.1 版";
inline constexpr std::string_view kAboutDateText = "2015-07-30";
inline constexpr std::string_view kAboutOkCaption = "确定";
inline constexpr std::string_view kAboutMenuEntry = "关于 Velmora(&A)...";

std::span<const ControlSpec> main_dialog_controls();

// The control with `control_id`; labels cannot be looked up. Never null for the ids above.
const ControlSpec* find_control(int control_id);

// The text of the label that names `control_id`, or nothing.
std::string_view label_of(int control_id);

// The items of combo box 1033: "0" to "64".
std::vector<std::string_view> combo1033_items();

}  // namespace velmora
