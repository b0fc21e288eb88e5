/*
 * Builds a DLGTEMPLATE word by word in a WORD vector and turns each control description into a
 * window class and style bits. The constructor writes the header, and add() appends an item behind
 * it and updates the count in the header. The order of the pushes is the binary layout itself, so
 * a word moved or dropped shifts everything Windows reads after it. The main dialog's items come
 * from the control table, the About box's are listed by hand.
 */
#include "dialog_template.h"

#include <commctrl.h>

namespace velmora::win32 {
namespace {

// Where the item count sits in a DLGTEMPLATE: after the style and the extended style.
constexpr std::size_t kItemCountWord = 4;

// A resource id in place of a string in a template.
constexpr WORD kOrdinal = 0xFFFF;

bool is_wide(wchar_t c) { return c >= 0x1100; }

}  // namespace

std::wstring widen(std::string_view text) {
  if (text.empty()) return {};
  // With an explicit length the size counts no terminator, so the string holds exactly its text. A
  // length of 0 would make the call fail, hence the early return for empty text.
  const int size = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
  return wide;
}

std::string narrow(std::wstring_view text) {
  if (text.empty()) return {};
  const int size =
      ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(), size, nullptr, nullptr);
  return utf8;
}

const wchar_t* control_class(ControlKind kind) {
  switch (kind) {
    case ControlKind::Label: return WC_STATICW;
    case ControlKind::Edit: return WC_EDITW;
    case ControlKind::IpAddress: return WC_IPADDRESSW;
    case ControlKind::ComboBox: return WC_COMBOBOXW;
    case ControlKind::PushButton:
    case ControlKind::CheckBox:
    case ControlKind::RadioButton: return WC_BUTTONW;
    case ControlKind::ListBox: return WC_LISTBOXW;
  }
  return WC_STATICW;
}

DWORD control_style(const ControlSpec& spec) {
  DWORD style = WS_CHILD;
  switch (spec.kind) {
    case ControlKind::Label: style |= SS_LEFT; break;
    case ControlKind::Edit:
      style |= ES_LEFT;
      if (spec.auto_hscroll) style |= ES_AUTOHSCROLL;
      if (spec.digits_only) style |= ES_NUMBER;
      break;
    case ControlKind::IpAddress: break;
    case ControlKind::ComboBox:
      // The drop-down types are values of one small field, not separate flags (CBS_DROPDOWN is 2,
      // CBS_DROPDOWNLIST is 3), so one of them is chosen; both or-ed together would give the list
      // type.
      style |= spec.editable ? CBS_DROPDOWN : CBS_DROPDOWNLIST;
      if (spec.sorted) style |= CBS_SORT;
      break;
    case ControlKind::PushButton: style |= BS_PUSHBUTTON; break;
    // The auto types change their own check mark on a click, so no code here has to. Radio buttons
    // clear each other within a group, and group_start marks where one begins through WS_GROUP.
    case ControlKind::CheckBox: style |= BS_AUTOCHECKBOX; break;
    case ControlKind::RadioButton: style |= BS_AUTORADIOBUTTON; break;
    case ControlKind::ListBox: style |= LBS_NOTIFY | LBS_NOINTEGRALHEIGHT; break;
  }
  if (spec.border) style |= WS_BORDER;
  if (spec.vertical_scroll) style |= WS_VSCROLL;
  if (spec.tab_stop) style |= WS_TABSTOP;
  if (spec.group_start) style |= WS_GROUP;
  if (spec.visible) style |= WS_VISIBLE;
  if (!spec.enabled) style |= WS_DISABLED;
  return style;
}

DialogRect label_rect(const ControlSpec& spec) {
  DialogRect rect = spec.rect;
  if (rect.width != 0) return rect;
  // "IP" followed by two Chinese characters gives 4 + 4 + 8 + 8 = 24 units.
  for (const wchar_t c : widen(spec.caption)) rect.width += is_wide(c) ? 8 : 4;
  rect.height = 8;
  return rect;
}

DialogTemplate::DialogTemplate(DWORD style, DWORD ex_style, DialogRect rect, std::string_view caption,
                               std::string_view font, int font_points) {
  push_dword(style);
  push_dword(ex_style);
  words_.push_back(0);  // items, counted by add()
  for (const int value : {rect.x, rect.y, rect.width, rect.height}) words_.push_back(static_cast<WORD>(value));
  words_.push_back(0);  // no menu
  words_.push_back(0);  // the dialog's own window class
  push_text(widen(caption));
  // Windows expects a point size and a face exactly when DS_SETFONT is set; without the flag it
  // would read them as the start of the first item.
  if ((style & DS_SETFONT) != 0) {
    words_.push_back(static_cast<WORD>(font_points));
    push_text(widen(font));
  }
}

void DialogTemplate::add(const wchar_t* class_name, DWORD style, DialogRect rect, int id, std::string_view title,
                         int resource_title) {
  // An item must start on a DWORD boundary, but the strings before it can end on either half: 33
  // words are padded to 34, while 34 stay as they are.
  align();
  push_dword(style);
  push_dword(0);
  for (const int value : {rect.x, rect.y, rect.width, rect.height}) words_.push_back(static_cast<WORD>(value));
  words_.push_back(static_cast<WORD>(id));
  push_text(class_name);
  if (resource_title != 0) {
    words_.push_back(kOrdinal);
    words_.push_back(static_cast<WORD>(resource_title));
  } else {
    push_text(widen(title));
  }
  words_.push_back(0);  // no creation data
  // Written again on each call, so the template is complete after any item. Growth can move the
  // vector, so a pointer from get() is good only until the next add().
  words_[kItemCountWord] = static_cast<WORD>(++items_);
}

void DialogTemplate::align() {
  if (words_.size() % 2 != 0) words_.push_back(0);
}

// Low word first, as a DWORD lies in little-endian memory: 0x40000000 becomes 0x0000, 0x4000.
void DialogTemplate::push_dword(DWORD value) {
  words_.push_back(LOWORD(value));
  words_.push_back(HIWORD(value));
}

void DialogTemplate::push_text(std::wstring_view text) {
  for (const wchar_t c : text) words_.push_back(static_cast<WORD>(c));
  words_.push_back(0);
}

DialogTemplate main_dialog_template() {
  DialogTemplate dialog(kMainDialogStyle, kMainDialogExStyle, {0, 0, kMainDialog.width, kMainDialog.height},
                        kMainDialog.caption, kMainDialog.font_family, kMainDialog.font_points);
  // Items go in table order, because the host later pairs child windows with table rows by
  // position.
  for (const ControlSpec& spec : main_dialog_controls()) {
    const DialogRect rect = spec.kind == ControlKind::Label ? label_rect(spec) : spec.rect;
    dialog.add(control_class(spec.kind), control_style(spec), rect, spec.id, spec.caption);
  }
  return dialog;
}

// The About box: the version, the date, the icon and a button that closes it. It takes the
// main dialog's face: the table's vertical-writing face would turn its Chinese on its side.
DialogTemplate about_box_template() {
  DialogTemplate about(DS_SETFONT | DS_MODALFRAME | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU, 0,
                       {0, 0, 235, 55}, kAboutCaption, kMainDialog.font_family, kMainDialog.font_points);
  about.add(WC_STATICW, WS_CHILD | WS_VISIBLE | SS_ICON | SS_REALSIZECONTROL, {11, 17, 20, 20}, id::kStatic, {},
            kIconId);
  about.add(WC_STATICW, WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX, {40, 10, 119, 8}, id::kStatic,
            kAboutVersionText);
  about.add(WC_STATICW, WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX, {40, 25, 119, 8}, id::kStatic, kAboutDateText);
  about.add(WC_BUTTONW, WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_DEFPUSHBUTTON, {178, 7, 50, 14},
            kAboutOkId, kAboutOkCaption);
  return about;
}

}  // namespace velmora::win32
