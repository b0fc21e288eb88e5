/*
 * Connects a Windows dialog to its logic: messages enter through dialog_proc and handle(), become
 * calls on logic_, and the logic acts on the controls through the DialogHost operations. run() and
 * open() pass the host as the creation parameter, and WM_INITDIALOG stores it in the window and
 * sets hwnd_ before any handler runs. hwnd_ stays set until WM_NCDESTROY; outside that span
 * control() gives nullptr, and the operations on a control do nothing or return an empty answer.
 * handlers_running_ keeps timer ticks out while a handler is still at work.
 */
#include "win32_dialog_host.h"

#include "control_table.h"
#include "dialog_template.h"
#include "os/os.h"

#include <commctrl.h>

#include <array>
#include <charconv>

namespace velmora::win32 {
namespace {

HINSTANCE program() { return ::GetModuleHandleW(nullptr); }

// The dialog's classes of the system (edits, buttons, lists) and of comctl32 (the IP address
// control) are registered before the first template names them.
void register_control_classes() {
  // The static's initialiser runs once per process, however many dialogs are opened.
  static const bool registered = [] {
    INITCOMMONCONTROLSEX classes{sizeof classes, ICC_STANDARD_CLASSES | ICC_INTERNET_CLASSES};
    return ::InitCommonControlsEx(&classes) != FALSE;
  }();
  (void)registered;
}

// Loaded without LR_SHARED, so the caller owns the icon and has to destroy it; the host does so in
// its destructor.
HICON load_icon(int size_metric_x, int size_metric_y) {
  return static_cast<HICON>(::LoadImageW(program(), MAKEINTRESOURCEW(kIconId), IMAGE_ICON,
                                         ::GetSystemMetrics(size_metric_x), ::GetSystemMetrics(size_metric_y), 0));
}

std::wstring window_text(HWND window) {
  // One more than the length, for the terminator GetWindowTextW writes. The reported length may
  // exceed the real one, so the text is cut to the count actually copied.
  std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(::GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return text;
}

// Dotted decimal text as the four fields of an address control; nothing unless it is four
// numbers of 0 to 255.
std::optional<LPARAM> address_of(const std::string& text) {
  std::array<int, 4> fields{};
  const char* at = text.data();
  const char* const end = text.data() + text.size();
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) {
      if (at == end || *at != '.') return std::nullopt;
      ++at;
    }
    const auto [next, error] = std::from_chars(at, end, fields[i]);
    if (error != std::errc() || next == at || fields[i] < 0 || fields[i] > 255) return std::nullopt;
    at = next;
  }
  // Anything left over rejects the whole text: "1.2.3.4.5" has filled four fields and stops here
  // at the last dot.
  if (at != end) return std::nullopt;
  return MAKEIPADDRESS(fields[0], fields[1], fields[2], fields[3]);
}

bool is_button(int id) {
  const ControlSpec* spec = find_control(id);
  return spec != nullptr && (spec->kind == ControlKind::PushButton || spec->kind == ControlKind::CheckBox ||
                             spec->kind == ControlKind::RadioButton);
}

// The About box closes with its button, Enter or Escape.
INT_PTR CALLBACK about_box_proc(HWND box, UINT message, WPARAM wparam, LPARAM) {
  if (message == WM_INITDIALOG) return TRUE;
  // The title bar's close box also ends up here, since the default handling of WM_CLOSE turns it
  // into IDCANCEL.
  if (message == WM_COMMAND && (LOWORD(wparam) == IDOK || LOWORD(wparam) == IDCANCEL)) {
    ::EndDialog(box, LOWORD(wparam));
    return TRUE;
  }
  return FALSE;
}

bool is_address_control(int id) {
  const ControlSpec* spec = find_control(id);
  return spec != nullptr && spec->kind == ControlKind::IpAddress;
}

}  // namespace

// logic_ is the first member, so the host's other fields are not yet initialised while CVelmoraDlg
// is constructed. Its constructor may keep the reference but must not call the host through it.
Win32DialogHost::Win32DialogHost(std::shared_ptr<const PortLister> ports)
    : logic_(std::make_unique<CVelmoraDlg>(*this, std::move(ports))) {}

Win32DialogHost::~Win32DialogHost() {
  // The window goes first: its last messages still run through handle(), and it uses the icons
  // until then. After a modal run WM_NCDESTROY has already cleared hwnd_, so nothing is destroyed
  // twice.
  if (hwnd_ != nullptr) ::DestroyWindow(hwnd_);
  if (socket_layer_) quennet::os::socket_layer_release();
  if (big_icon_ != nullptr) ::DestroyIcon(big_icon_);
  if (small_icon_ != nullptr) ::DestroyIcon(small_icon_);
}

std::optional<DialogEnd> Win32DialogHost::run() {
  register_control_classes();
  modal_ = true;
  const DialogTemplate dialog = main_dialog_template();
  const INT_PTR result =
      ::DialogBoxIndirectParamW(program(), dialog.get(), nullptr, dialog_proc, reinterpret_cast<LPARAM>(this));
  // Both values mean that no dialog ran. end_dialog() ends with IDOK (1) or IDCANCEL (2), so
  // neither can be mistaken for a failure.
  if (result == -1 || result == 0) return std::nullopt;
  return result == IDOK ? DialogEnd::Accepted : DialogEnd::Cancelled;
}

HWND Win32DialogHost::open() {
  register_control_classes();
  modal_ = false;
  const DialogTemplate dialog = main_dialog_template();
  ::CreateDialogIndirectParamW(program(), dialog.get(), nullptr, dialog_proc, reinterpret_cast<LPARAM>(this));
  // The call above sends WM_INITDIALOG before it returns, so hwnd_ is already set when creation
  // succeeded. The dialog's style lacks WS_VISIBLE, and Windows shows only a modal dialog by
  // itself.
  if (hwnd_ != nullptr) ::ShowWindow(hwnd_, SW_SHOW);
  return hwnd_;
}

HWND Win32DialogHost::control(int id) const {
  // GetDlgItem returns the first child with an id, so the id shared by the labels could not tell
  // them apart.
  return id == id::kStatic || hwnd_ == nullptr ? nullptr : ::GetDlgItem(hwnd_, id);
}

INT_PTR CALLBACK Win32DialogHost::dialog_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_INITDIALOG) {
    auto* host = reinterpret_cast<Win32DialogHost*>(lparam);
    ::SetWindowLongPtrW(window, DWLP_USER, lparam);
    host->hwnd_ = window;
  }
  // Some messages, WM_SETFONT among them, come before WM_INITDIALOG. The slot is still zero then,
  // and FALSE leaves them to the default handling.
  auto* host = reinterpret_cast<Win32DialogHost*>(::GetWindowLongPtrW(window, DWLP_USER));
  return host == nullptr ? FALSE : host->handle(message, wparam, lparam);
}

template <typename Handler>
void Win32DialogHost::run_handler(Handler handler) {
  // A count, not a flag, because only the timer checks it. A command sent while a warning box is
  // open raises it to 2 and returns it to 1, so ticks stay blocked until the outer handler ends.
  ++handlers_running_;
  handler();
  --handlers_running_;
}

INT_PTR Win32DialogHost::handle(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_INITDIALOG:
      on_init_dialog();
      return TRUE;
    case WM_COMMAND:
      on_command(LOWORD(wparam), HIWORD(wparam), reinterpret_cast<HWND>(lparam));
      return TRUE;
    case WM_TIMER:
      if (handlers_running_ == 0) run_handler([&] { logic_->OnTimer(static_cast<int>(wparam)); });
      return TRUE;
    case WM_SYSCOMMAND:
      // Other commands (move, minimise, close) go on to the window's default handling.
      run_handler([&] { logic_->OnSysCommand(static_cast<int>(wparam)); });
      // Windows uses the low four bits of the command internally, so they are masked before the
      // comparison. TRUE for the About entry stops the default handling; the logic receives the
      // value unmasked.
      return (wparam & 0xFFF0) == kAboutCommand;
    case WM_CLOSE:
      // TRUE keeps the default handling from posting IDCANCEL, which would run OnCancel after
      // OnClose.
      on_close();
      return TRUE;
    case WM_PAINT:
      return paint_minimised();
    case WM_QUERYDRAGICON:
      // One of the few messages whose answer a dialog procedure returns directly, not through
      // DWLP_MSGRESULT.
      return reinterpret_cast<INT_PTR>(big_icon_);
    case WM_DESTROY:
      ::KillTimer(hwnd_, kConnectionTimer);
      return FALSE;
    case WM_NCDESTROY:
      // This is the window's last message. With hwnd_ cleared, later calls from the logic find no
      // control, and the destructor leaves the dead handle alone.
      hwnd_ = nullptr;
      controls_.clear();
      return FALSE;
    default:
      return FALSE;
  }
}

void Win32DialogHost::on_init_dialog() {
  // The dialog creates its items in template order, and this walk visits them in the same order,
  // so controls_[i] belongs to row i of the table. The inner windows of a combo box or an address
  // control are not direct children and are not met.
  for (HWND child = ::GetWindow(hwnd_, GW_CHILD); child != nullptr; child = ::GetWindow(child, GW_HWNDNEXT))
    controls_.push_back(child);
  // A limit of 0 leaves the edit at its default length.
  for (const ControlSpec& spec : main_dialog_controls())
    if (spec.kind == ControlKind::Edit && spec.typing_limit > 0) set_typing_limit(spec.id, spec.typing_limit);
  for (const std::string_view item : combo1033_items())
    ::SendMessageW(control(id::kCombo1033), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(widen(item).c_str()));
  add_about_entry();
  big_icon_ = load_icon(SM_CXICON, SM_CYICON);
  small_icon_ = load_icon(SM_CXSMICON, SM_CYSMICON);
  ::SendMessageW(hwnd_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big_icon_));
  ::SendMessageW(hwnd_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small_icon_));
  run_handler([&] { logic_->OnInitDialog(); });
  // Version 1.1 or nothing; a TCP link starts the layer for itself all the same.
  socket_layer_ = quennet::os::socket_layer_start();
  size_labels_to_text();
}

void Win32DialogHost::add_about_entry() {
  // FALSE asks for this window's own copy of the system menu, so the entry appears in no other
  // window.
  HMENU menu = ::GetSystemMenu(hwnd_, FALSE);
  const std::wstring entry = widen(kAboutMenuEntry);
  if (menu == nullptr || entry.empty()) return;
  ::AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  ::AppendMenuW(menu, MF_STRING, kAboutCommand, entry.c_str());
}

// The table gives a label no size of its own: it is as large as its text in the dialog's font.
void Win32DialogHost::size_labels_to_text() {
  const auto font = reinterpret_cast<HFONT>(::SendMessageW(hwnd_, WM_GETFONT, 0, 0));
  const auto table = main_dialog_controls();
  for (std::size_t i = 0; i < table.size() && i < controls_.size(); ++i) {
    // A label with a width in the table keeps it; the others still have the estimate of
    // label_rect().
    if (table[i].kind != ControlKind::Label || table[i].rect.width != 0) continue;
    HWND label = controls_[i];
    const std::wstring caption = window_text(label);
    HDC dc = ::GetDC(label);
    // A fresh DC holds the system font, so measuring without this step would give the wrong size.
    // The extent is in pixels, as SetWindowPos expects, and needs no conversion from dialog units.
    const HGDIOBJ previous = ::SelectObject(dc, font);
    SIZE extent{};
    ::GetTextExtentPoint32W(dc, caption.c_str(), static_cast<int>(caption.size()), &extent);
    ::SelectObject(dc, previous);
    ::ReleaseDC(label, dc);
    ::SetWindowPos(label, nullptr, 0, 0, extent.cx, extent.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

void Win32DialogHost::on_command(int id, int code, HWND from) {
  // Enter away from a push button and Escape come as the dialog's OK and Cancel; no control
  // of the table has their ids.
  if (id == IDOK && from == nullptr) return run_handler([&] { logic_->OnOK(); });
  if (id == IDCANCEL && from == nullptr) return run_handler([&] { logic_->OnCancel(); });
  // BN_CLICKED is 0, a code other control classes use for their own notifications, so the table
  // has to confirm that the id is a button.
  if (code != BN_CLICKED || !is_button(id)) return;
  // A disabled button produces no clicks, also not one sent as a message.
  if (from != nullptr && !::IsWindowEnabled(from)) return;
  run_handler([&] { logic_->OnCommand(id); });
}

void Win32DialogHost::on_close() {
  // Clearing the flag keeps the destructor from releasing the same start again. A dialog that ends
  // through OnOK or OnCancel does not pass here and holds its start until the destructor.
  if (socket_layer_) {
    quennet::os::socket_layer_release();
    socket_layer_ = false;
  }
  run_handler([&] { logic_->OnClose(); });
}

bool Win32DialogHost::paint_minimised() {
  // Nothing has been begun yet, so false can pass the message on and the default handling paints
  // the open window.
  if (!::IsIconic(hwnd_)) return false;
  PAINTSTRUCT paint;
  HDC dc = ::BeginPaint(hwnd_, &paint);
  ::SendMessageW(hwnd_, WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
  RECT client;
  ::GetClientRect(hwnd_, &client);
  // Centres the icon, with an odd remainder rounded up: a client width of 41 and an icon of 32
  // give (41 - 32 + 1) / 2 = 5.
  const int x = (client.right - client.left - ::GetSystemMetrics(SM_CXICON) + 1) / 2;
  const int y = (client.bottom - client.top - ::GetSystemMetrics(SM_CYICON) + 1) / 2;
  ::DrawIcon(dc, x, y, big_icon_);
  ::EndPaint(hwnd_, &paint);
  return true;
}

// ---- DialogHost -----------------------------------------------------------------------------

std::string Win32DialogHost::text(int id) const {
  HWND window = control(id);
  if (window == nullptr) return {};
  if (is_address_control(id)) {
    DWORD address = 0;
    // The control answers with the number of its fields that are not blank.
    if (::SendMessageW(window, IPM_GETADDRESS, 0, reinterpret_cast<LPARAM>(&address)) != 4) return {};
    return std::to_string(FIRST_IPADDRESS(address)) + "." + std::to_string(SECOND_IPADDRESS(address)) + "." +
           std::to_string(THIRD_IPADDRESS(address)) + "." + std::to_string(FOURTH_IPADDRESS(address));
  }
  return narrow(window_text(window));
}

void Win32DialogHost::set_text(int id, const std::string& text) {
  HWND window = control(id);
  if (window == nullptr) return;
  if (is_address_control(id)) {
    // Text that is no full address, such as "10.0.0" or an empty string, blanks the fields instead
    // of leaving the old address in place.
    if (const auto address = address_of(text)) ::SendMessageW(window, IPM_SETADDRESS, 0, *address);
    else ::SendMessageW(window, IPM_CLEARADDRESS, 0, 0);
    return;
  }
  ::SetWindowTextW(window, widen(text).c_str());
}

void Win32DialogHost::set_enabled(int id, bool enabled) {
  if (HWND window = control(id)) ::EnableWindow(window, enabled);
}

void Win32DialogHost::set_visible(int id, bool visible) {
  if (HWND window = control(id)) ::ShowWindow(window, visible ? SW_SHOW : SW_HIDE);
}

bool Win32DialogHost::checked(int id) const {
  HWND window = control(id);
  return window != nullptr && ::SendMessageW(window, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void Win32DialogHost::set_checked(int id, bool checked) {
  // BM_SETCHECK sends no click, so no handler runs. It also leaves the other radio buttons of the
  // group as they are; the caller has to clear them.
  if (HWND window = control(id)) ::SendMessageW(window, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

void Win32DialogHost::set_typing_limit(int id, int characters) {
  // The limit applies to what the user enters; set_text() can still put in a longer text.
  if (HWND window = control(id)) ::SendMessageW(window, EM_LIMITTEXT, static_cast<WPARAM>(characters), 0);
}

void Win32DialogHost::focus_and_select_all(int id) {
  // WM_NEXTDLGCTL moves the focus the dialog's way, which keeps the default button's border right
  // where a plain SetFocus would not. The range 0 to -1 selects the whole text.
  HWND window = control(id);
  if (window == nullptr) return;
  ::SendMessageW(hwnd_, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(window), TRUE);
  ::SendMessageW(window, EM_SETSEL, 0, -1);
}

void Win32DialogHost::combo_clear(int id) {
  if (HWND window = control(id)) ::SendMessageW(window, CB_RESETCONTENT, 0, 0);
}

// The combo box sorts its own entries (CBS_SORT). It shows no detail.
void Win32DialogHost::combo_add(int id, const std::string& entry, const std::string&) {
  // In a sorted box an index is a place in the sorted list, not the order of adding: "B" and then
  // "A" leaves "A" at 0, so an index taken earlier may now name another entry.
  if (HWND window = control(id))
    ::SendMessageW(window, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(widen(entry).c_str()));
}

int Win32DialogHost::combo_selection(int id) const {
  HWND window = control(id);
  // CB_ERR is -1 as well, so a missing box and a box without a selection give the same answer.
  return window == nullptr ? -1 : static_cast<int>(::SendMessageW(window, CB_GETCURSEL, 0, 0));
}

void Win32DialogHost::combo_select(int id, int index) {
  // An index of -1 removes the selection. The message causes no selection notification.
  if (HWND window = control(id)) ::SendMessageW(window, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

std::string Win32DialogHost::combo_entry(int id, int index) const {
  HWND window = control(id);
  if (window == nullptr) return {};
  const LRESULT length = ::SendMessageW(window, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
  // Covers an index out of range, including the -1 that combo_selection() gives for no selection.
  if (length == CB_ERR) return {};
  // The reported length leaves out the terminator that CB_GETLBTEXT writes; the extra place holds
  // it and is cut off afterwards.
  std::wstring entry(static_cast<std::size_t>(length) + 1, L'\0');
  ::SendMessageW(window, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(entry.data()));
  entry.resize(static_cast<std::size_t>(length));
  return narrow(entry);
}

void Win32DialogHost::list_add(int id, const std::string& entry) {
  // control_style() gives list boxes no LBS_SORT, so a new entry goes to the end.
  if (HWND window = control(id))
    ::SendMessageW(window, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(widen(entry).c_str()));
}

int Win32DialogHost::list_count(int id) const {
  HWND window = control(id);
  return window == nullptr ? 0 : static_cast<int>(::SendMessageW(window, LB_GETCOUNT, 0, 0));
}

void Win32DialogHost::list_set_top(int id, int index) {
  if (HWND window = control(id)) ::SendMessageW(window, LB_SETTOPINDEX, static_cast<WPARAM>(index), 0);
}

void Win32DialogHost::list_clear(int id) {
  if (HWND window = control(id)) ::SendMessageW(window, LB_RESETCONTENT, 0, 0);
}

void Win32DialogHost::start_timer(int timer_id, int period_ms) {
  ::SetTimer(hwnd_, static_cast<UINT_PTR>(timer_id), static_cast<UINT>(period_ms), nullptr);
}

// A tick already in the message queue is not removed and can still reach OnTimer.
void Win32DialogHost::stop_timer(int timer_id) { ::KillTimer(hwnd_, static_cast<UINT_PTR>(timer_id)); }

void Win32DialogHost::warn(const std::string& message) {
  ::MessageBoxW(hwnd_, widen(message).c_str(), window_text(hwnd_).c_str(), MB_OK | MB_ICONEXCLAMATION);
}

void Win32DialogHost::run_about_box() {
  // The box runs its own message loop inside the calling handler, so the main dialog's ticks are
  // dropped until it closes.
  const DialogTemplate about = about_box_template();
  ::DialogBoxIndirectParamW(program(), about.get(), hwnd_, about_box_proc, 0);
}

void Win32DialogHost::end_dialog(DialogEnd how) {
  ended_ = how;
  // The two ids are what run() translates back into a DialogEnd. A dialog from open() is merely
  // hidden, so its window and controls can still be read until the host is destroyed.
  if (modal_) ::EndDialog(hwnd_, how == DialogEnd::Accepted ? IDOK : IDCANCEL);
  else ::ShowWindow(hwnd_, SW_HIDE);
}

}  // namespace velmora::win32
