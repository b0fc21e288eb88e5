// The dialogs as Windows dialog templates in memory: the main dialog from the control table, and
// the About box. Windows builds the windows from them and converts their dialog units with the
// dialog's own font, as it does for a template from a resource. Texts are the table's UTF-8,
// stored as UTF-16 for the wide API.
#pragma once

#include "control_table.h"

#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::win32 {

// Dialog ids of the program's two dialogs.
inline constexpr int kMainDialogId = 102;
inline constexpr int kAboutDialogId = 100;
// The application icon's resource id.
inline constexpr int kIconId = 128;
// The About box's one button.
inline constexpr int kAboutOkId = IDOK;

// UTF-8 to UTF-16 and back; invalid sequences become U+FFFD.
std::wstring widen(std::string_view text);
std::string narrow(std::wstring_view text);

// The window class and style of a control of the table, as the template gives them.
const wchar_t* control_class(ControlKind kind);
DWORD control_style(const ControlSpec& spec);

// The dialog's own style and extended style.
inline constexpr DWORD kMainDialogStyle =
    DS_SETFONT | DS_MODALFRAME | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
inline constexpr DWORD kMainDialogExStyle = WS_EX_APPWINDOW;

// A label's size in dialog units before the dialog measures its text: a Latin character is
// about four units wide in the dialog's font, a Chinese one eight.
DialogRect label_rect(const ControlSpec& spec);

// A DLGTEMPLATE with its items, DWORD-aligned as DialogBoxIndirectParamW needs.
class DialogTemplate {
 public:
  DialogTemplate(DWORD style, DWORD ex_style, DialogRect rect, std::string_view caption, std::string_view font,
                 int font_points);

  // An item; `class_name` names a window class; `resource_title` (non-zero) makes the title a
  // resource id (an icon for a static), else `title` is its text.
  void add(const wchar_t* class_name, DWORD style, DialogRect rect, int id, std::string_view title,
           int resource_title = 0);

  const DLGTEMPLATE* get() const { return reinterpret_cast<const DLGTEMPLATE*>(words_.data()); }
  int items() const { return items_; }

 private:
  void align();
  void push_dword(DWORD value);
  void push_text(std::wstring_view text);

  std::vector<WORD> words_;
  int items_ = 0;
};

DialogTemplate main_dialog_template();
DialogTemplate about_box_template();

}  // namespace velmora::win32
