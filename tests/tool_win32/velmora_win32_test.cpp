// The Windows dialog on a (virtual) screen: every control of the table as Windows built it
// from the template, the tab order, the system menu and its About box, the machine's port list,
// and a session with the simulated reader over TCP on 127.0.0.1 driven by window messages, as a
// user's clicks and typing reach the controls.
//
// Runs in a wine prefix where COM23 is a registered serial port (desktop-run).
#include "control_table.h"
#include "dialog_template.h"
#include "message_pump.h"
#include "win32_dialog_host.h"

#include <quennet/sim/simulator.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace velmora::win32 {
namespace {

namespace qs = quennet::sim;
using namespace std::chrono_literals;

std::wstring class_of(HWND window) {
  wchar_t name[64] = L"";
  ::GetClassNameW(window, name, 64);
  return name;
}

std::wstring text_of(HWND window) {
  wchar_t text[256] = L"";
  ::GetWindowTextW(window, text, 256);
  return text;
}

// A window's place in its parent's client area.
RECT place_of(HWND window) {
  RECT rect;
  ::GetWindowRect(window, &rect);
  ::MapWindowPoints(HWND_DESKTOP, ::GetParent(window), reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

RECT dialog_units(HWND dialog, int x, int y, int width, int height) {
  // A template's place and size are converted apart, each rounded on its own.
  RECT place{x, y, 0, 0};
  RECT size{width, height, 0, 0};
  ::MapDialogRect(dialog, &place);
  ::MapDialogRect(dialog, &size);
  return {place.left, place.top, place.left + size.left, place.top + size.top};
}

// The entries of a list box or of a combo box's list, by the control's own count and text
// messages.
std::vector<std::string> entries_of(HWND control, UINT count_message, UINT text_message) {
  std::vector<std::string> entries;
  const auto count = ::SendMessageW(control, count_message, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    wchar_t entry[256] = L"";
    ::SendMessageW(control, text_message, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(entry));
    entries.push_back(narrow(entry));
  }
  return entries;
}

std::vector<std::string> list_entries(HWND list) { return entries_of(list, LB_GETCOUNT, LB_GETTEXT); }
std::vector<std::string> combo_entries(HWND combo) { return entries_of(combo, CB_GETCOUNT, CB_GETLBTEXT); }

void set_address(HWND control, int b1, int b2, int b3, int b4) {
  ::SendMessageW(control, IPM_SETADDRESS, 0, MAKEIPADDRESS(b1, b2, b3, b4));
}

std::string address_in(HWND control) {
  DWORD address = 0;
  ::SendMessageW(control, IPM_GETADDRESS, 0, reinterpret_cast<LPARAM>(&address));
  return std::to_string(FIRST_IPADDRESS(address)) + "." + std::to_string(SECOND_IPADDRESS(address)) + "." +
         std::to_string(THIRD_IPADDRESS(address)) + "." + std::to_string(FOURTH_IPADDRESS(address));
}

void type_text(HWND edit, const char* text) { ::SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(widen(text).c_str())); }

class Win32Dialog : public testing::Test {
 protected:
  void SetUp() override {
    dialog = host.open();
    ASSERT_NE(dialog, nullptr) << "Windows could not build the dialog from its template";
  }

  HWND item(int id) const { return ::GetDlgItem(dialog, id); }
  void click(int id) { ::SendMessageW(item(id), BM_CLICK, 0, 0); }
  std::vector<std::string> log() const { return list_entries(item(id::kLog)); }

  // The dialog's controls as the simulated reader's TCP front end reaches them.
  void connect_tcp(std::uint16_t port) {
    click(id::kLanRadio);
    set_address(item(id::kReaderAddress), 127, 0, 0, 1);
    type_text(item(id::kTcpPort), std::to_string(port).c_str());
    click(id::kConnect);
  }

  Win32DialogHost host;
  HWND dialog = nullptr;
};

// What the table asks of a control's style, in Windows' terms; none of these bits may be
// missing. Visibility and enabling are checked against the state after the dialog's start.
DWORD table_style_bits(const ControlSpec& spec) {
  DWORD bits = 0;
  if (spec.tab_stop) bits |= WS_TABSTOP;
  if (spec.group_start) bits |= WS_GROUP;
  // A list's scroll bar (and its style bit) shows once the list overflows (see the log's test);
  // a combo box hands it on to its drop-down list.
  if (spec.vertical_scroll && spec.kind != ControlKind::ListBox && spec.kind != ControlKind::ComboBox)
    bits |= WS_VSCROLL;
  if (spec.auto_hscroll) bits |= ES_AUTOHSCROLL;
  if (spec.digits_only) bits |= ES_NUMBER;
  if (spec.sorted) bits |= CBS_SORT;
  if (spec.kind == ControlKind::ListBox) bits |= LBS_NOTIFY | LBS_NOINTEGRALHEIGHT;
  return bits;
}

// The low bits of a button's or combo box's style name its type rather than flags.
DWORD type_bits(const ControlSpec& spec, DWORD style) {
  switch (spec.kind) {
    case ControlKind::PushButton:
    case ControlKind::CheckBox:
    case ControlKind::RadioButton: return style & BS_TYPEMASK;
    case ControlKind::ComboBox: return style & 0x3;
    default: return 0;
  }
}

DWORD expected_type(const ControlSpec& spec) {
  switch (spec.kind) {
    case ControlKind::PushButton: return BS_PUSHBUTTON;
    case ControlKind::CheckBox: return BS_AUTOCHECKBOX;
    case ControlKind::RadioButton: return BS_AUTORADIOBUTTON;
    case ControlKind::ComboBox: return spec.editable ? CBS_DROPDOWN : CBS_DROPDOWNLIST;
    default: return 0;
  }
}

const wchar_t* expected_class(ControlKind kind) {
  switch (kind) {
    case ControlKind::Label: return L"Static";
    case ControlKind::Edit: return L"Edit";
    case ControlKind::IpAddress: return L"SysIPAddress32";
    case ControlKind::ComboBox: return L"ComboBox";
    case ControlKind::ListBox: return L"ListBox";
    default: return L"Button";
  }
}

TEST_F(Win32Dialog, EveryControlIsTheTablesWithItsClassIdCaptionStyleAndPlace) {
  const auto table = main_dialog_controls();
  ASSERT_EQ(host.controls().size(), table.size());
  EXPECT_EQ(text_of(dialog), L"Velmora V1.1");
  RECT client;
  ::GetClientRect(dialog, &client);
  const RECT size = dialog_units(dialog, 0, 0, kMainDialog.width, kMainDialog.height);
  EXPECT_EQ(client.right, size.right);
  EXPECT_EQ(client.bottom, size.bottom);

  for (std::size_t i = 0; i < table.size(); ++i) {
    const ControlSpec& spec = table[i];
    HWND window = host.controls()[i];
    SCOPED_TRACE("control " + std::to_string(i) + ", id " + std::to_string(spec.id) + " " + std::string(spec.caption));
    EXPECT_EQ(_wcsicmp(class_of(window).c_str(), expected_class(spec.kind)), 0) << narrow(class_of(window));
    EXPECT_EQ(static_cast<WORD>(::GetDlgCtrlID(window)), static_cast<WORD>(spec.id));
    if (spec.kind == ControlKind::Label || spec.kind == ControlKind::PushButton || spec.kind == ControlKind::CheckBox ||
        spec.kind == ControlKind::RadioButton) {
      EXPECT_EQ(narrow(text_of(window)), spec.caption);
    }

    EXPECT_EQ((control_style(spec) & WS_VSCROLL) != 0, spec.vertical_scroll) << "in the template";
    const auto style = static_cast<DWORD>(::GetWindowLongW(window, GWL_STYLE));
    EXPECT_EQ(style & table_style_bits(spec), table_style_bits(spec));
    EXPECT_EQ(type_bits(spec, style), expected_type(spec));
    // The dialog manager draws a bordered edit or list with a sunken edge instead of a line.
    const auto ex_style = static_cast<DWORD>(::GetWindowLongW(window, GWL_EXSTYLE));
    EXPECT_EQ((style & WS_BORDER) != 0 || (ex_style & WS_EX_CLIENTEDGE) != 0, spec.border);
    // Only 1029 starts a group: it and the three radio buttons after it exclude each other.
    EXPECT_EQ((style & WS_GROUP) != 0, spec.group_start);
    // Windows gives a radio button the tab stop while it is checked, so that Tab reaches the
    // group's choice: here "COM", checked by the dialog's start.
    const bool checked_radio = spec.kind == ControlKind::RadioButton && spec.id == id::kComRadio;
    EXPECT_EQ((style & WS_TABSTOP) != 0, spec.tab_stop || checked_radio);
    const bool hidden_by_start = spec.id == id::kSerialCheck || spec.id == id::kLanCheck;
    EXPECT_EQ(::IsWindowVisible(window) != FALSE, spec.visible && !hidden_by_start);
    EXPECT_EQ(::IsWindowEnabled(window) != FALSE, spec.enabled);

    const RECT at = place_of(window);
    const RECT want = dialog_units(dialog, spec.rect.x, spec.rect.y, spec.rect.width, spec.rect.height);
    EXPECT_EQ(at.left, want.left);
    EXPECT_EQ(at.top, want.top);
    if (spec.kind == ControlKind::Label && spec.rect.width == 0) {
      // As large as its text in the dialog's font.
      HDC dc = ::GetDC(window);
      const HGDIOBJ previous = ::SelectObject(dc, reinterpret_cast<HFONT>(::SendMessageW(dialog, WM_GETFONT, 0, 0)));
      SIZE extent{};
      const std::wstring caption = text_of(window);
      ::GetTextExtentPoint32W(dc, caption.c_str(), static_cast<int>(caption.size()), &extent);
      ::SelectObject(dc, previous);
      ::ReleaseDC(window, dc);
      EXPECT_EQ(at.right - at.left, extent.cx);
      EXPECT_EQ(at.bottom - at.top, extent.cy);
    } else if (spec.kind == ControlKind::ComboBox) {
      // The table's height includes the drop-down list; the closed box is as high as the
      // system makes it.
      EXPECT_EQ(at.right, want.right);
    } else {
      EXPECT_EQ(at.right, want.right);
      EXPECT_EQ(at.bottom, want.bottom);
    }
  }
}

TEST_F(Win32Dialog, EditsTakeTheTablesTypingLimitsAndComboBoxesTheirItems) {
  for (const auto& [control, limit] : {std::pair{id::kEdit1006, 24}, {id::kMac, 12}, {id::kDestPort, 5}, {id::kTcpPort, 5}})
    EXPECT_EQ(::SendMessageW(item(control), EM_GETLIMITTEXT, 0, 0), limit) << "edit " << control;
  const auto items = combo_entries(item(id::kCombo1033));
  ASSERT_EQ(items.size(), 65u);
  EXPECT_EQ(items.front(), "0");
  EXPECT_EQ(items[10], "10");
  EXPECT_EQ(items.back(), "64");
  EXPECT_EQ(::SendMessageW(item(id::kCombo1033), CB_GETCURSEL, 0, 0), CB_ERR);
}

TEST_F(Win32Dialog, StartsAsThePartsSay) {
  EXPECT_EQ(address_in(item(id::kReaderAddress)), "192.168.1.200");
  EXPECT_EQ(text_of(item(id::kTcpPort)), L"100");
  EXPECT_EQ(::SendMessageW(item(id::kComRadio), BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_EQ(::SendMessageW(item(id::kLanRadio), BM_GETCHECK, 0, 0), BST_UNCHECKED);
  EXPECT_TRUE(log().empty());
  EXPECT_TRUE(host.holds_socket_layer());
  ICONINFO icon{};
  const auto big = reinterpret_cast<HICON>(::SendMessageW(dialog, WM_GETICON, ICON_BIG, 0));
  ASSERT_NE(big, nullptr);
  ASSERT_TRUE(::GetIconInfo(big, &icon));
  BITMAP bitmap{};
  ::GetObjectW(icon.hbmColor, sizeof bitmap, &bitmap);
  EXPECT_EQ(bitmap.bmWidth, ::GetSystemMetrics(SM_CXICON));
  ::DeleteObject(icon.hbmColor);
  ::DeleteObject(icon.hbmMask);
  EXPECT_NE(::SendMessageW(dialog, WM_GETICON, ICON_SMALL, 0), 0);
}

// The checked radio button of the link is a tab stop while it is checked (Windows' rule).
TEST_F(Win32Dialog, TabVisitsTheShownEnabledTabStopsInTableOrder) {
  const std::vector<int> expected{id::kIp,        id::kMask,      id::kGateway, id::kDestIp, id::kDestPort,
                                  id::kPortCombo, id::kSearchCom, id::kConnect, id::kMac,    id::kLog,
                                  id::kClear,     id::kReaderAddress, id::kTcpPort, id::kComRadio};
  std::vector<int> visited;
  HWND first = ::GetNextDlgTabItem(dialog, nullptr, FALSE);
  HWND at = first;
  do {
    visited.push_back(::GetDlgCtrlID(at));
    at = ::GetNextDlgTabItem(dialog, at, FALSE);
  } while (at != nullptr && at != first && visited.size() < 64);
  EXPECT_EQ(visited, expected);
}

TEST_F(Win32Dialog, LogShowsItsEndWithAScrollBarOnceItOverflowsAndClearEmptiesIt) {
  for (int line = 0; line < 20; ++line) host.logic().AddLogLine("line " + std::to_string(line));
  HWND list = item(id::kLog);
  EXPECT_EQ(::SendMessageW(list, LB_GETCOUNT, 0, 0), 40);
  EXPECT_NE(::GetWindowLongW(list, GWL_STYLE) & WS_VSCROLL, 0);
  RECT client;
  ::GetClientRect(list, &client);
  const auto line_height = ::SendMessageW(list, LB_GETITEMHEIGHT, 0, 0);
  // The last entry is in view, and as few above it as the list can leave out.
  EXPECT_EQ(::SendMessageW(list, LB_GETTOPINDEX, 0, 0), 40 - client.bottom / line_height);
  click(id::kClear);
  EXPECT_EQ(::SendMessageW(list, LB_GETCOUNT, 0, 0), 0);
}

TEST_F(Win32Dialog, RadioButtonsOfTheLinkExcludeEachOther) {
  click(id::kLanRadio);
  EXPECT_EQ(::SendMessageW(item(id::kLanRadio), BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_EQ(::SendMessageW(item(id::kComRadio), BM_GETCHECK, 0, 0), BST_UNCHECKED);
  click(id::kComRadio);
  EXPECT_EQ(::SendMessageW(item(id::kLanRadio), BM_GETCHECK, 0, 0), BST_UNCHECKED);
  EXPECT_EQ(::SendMessageW(item(id::kComRadio), BM_GETCHECK, 0, 0), BST_CHECKED);
}

// What the timer saw of the About box while it ran modally: Windows calls a timer procedure
// with the stdcall convention on i686, so it is a CALLBACK function, not a lambda.
struct AboutSeen {
  std::wstring caption;
  std::vector<std::wstring> texts;
  bool icon = false;
  RECT ok{};
  RECT ok_expected{};
};
AboutSeen about_seen;
HWND about_owner = nullptr;

void CALLBACK look_at_about_box(HWND, UINT, UINT_PTR, DWORD) {
  HWND about = ::GetLastActivePopup(about_owner);
  if (about == nullptr || about == about_owner || !about_seen.caption.empty()) return;
  about_seen.caption = text_of(about);
  for (HWND child = ::GetWindow(about, GW_CHILD); child != nullptr; child = ::GetWindow(child, GW_HWNDNEXT)) {
    if ((::GetWindowLongW(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON && _wcsicmp(class_of(child).c_str(), L"Static") == 0)
      about_seen.icon = ::SendMessageW(child, STM_GETICON, 0, 0) != 0;
    else
      about_seen.texts.push_back(text_of(child));
  }
  about_seen.ok = place_of(::GetDlgItem(about, IDOK));
  about_seen.ok_expected = dialog_units(about, 178, 7, 50, 14);
  ::SendMessageW(::GetDlgItem(about, IDOK), BM_CLICK, 0, 0);
}

TEST_F(Win32Dialog, SystemMenuEndsWithTheAboutEntryWhichOpensTheAboutBox) {
  HMENU menu = ::GetSystemMenu(dialog, FALSE);
  ASSERT_NE(menu, nullptr);
  const int count = ::GetMenuItemCount(menu);
  ASSERT_GE(count, 2);
  EXPECT_EQ(::GetMenuItemID(menu, count - 1), static_cast<UINT>(16));
  wchar_t entry[64] = L"";
  ::GetMenuStringW(menu, static_cast<UINT>(count - 1), entry, 64, MF_BYPOSITION);
  EXPECT_EQ(narrow(entry), "关于 Velmora(&A)...");
  MENUITEMINFOW separator{};
  separator.cbSize = sizeof separator;
  separator.fMask = MIIM_FTYPE;
  ::GetMenuItemInfoW(menu, static_cast<UINT>(count - 2), TRUE, &separator);
  EXPECT_NE(separator.fType & MFT_SEPARATOR, 0u);

  // The About box runs modally inside the command: a thread timer looks at it there and
  // closes it with its button.
  about_seen = {};
  about_owner = dialog;
  const UINT_PTR timer = ::SetTimer(nullptr, 0, 100, look_at_about_box);
  ::SendMessageW(dialog, WM_SYSCOMMAND, 16, 0);
  ::KillTimer(nullptr, timer);

  EXPECT_EQ(narrow(about_seen.caption), "关于 Velmora");
  EXPECT_TRUE(about_seen.icon);
  ASSERT_EQ(about_seen.texts.size(), 3u);
  EXPECT_EQ(narrow(about_seen.texts[0]), "Velmora 1.1 版");
  EXPECT_EQ(narrow(about_seen.texts[1]), "2015-07-30");
  EXPECT_EQ(narrow(about_seen.texts[2]), "确定");
  EXPECT_EQ(about_seen.ok.left, about_seen.ok_expected.left);
  EXPECT_EQ(about_seen.ok.bottom, about_seen.ok_expected.bottom);
  // Back at the dialog, unchanged and still open.
  EXPECT_EQ(::GetLastActivePopup(dialog), dialog);
  EXPECT_TRUE(::IsWindowVisible(dialog));
  EXPECT_FALSE(host.ended());
}

TEST_F(Win32Dialog, PortListHasTheRegisteredPortAndSelectingItConnectsOverIt) {
  const auto ports = combo_entries(item(id::kPortCombo));
  EXPECT_NE(std::find(ports.begin(), ports.end(), "COM23"), ports.end()) << "COM23 is registered in the prefix";
  EXPECT_EQ(::SendMessageW(item(id::kPortCombo), CB_GETCURSEL, 0, 0), CB_ERR);

  // COM23 leads to no serial device (/dev/null): the port is refused its line settings.
  const auto at = ::SendMessageW(item(id::kPortCombo), CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                 reinterpret_cast<LPARAM>(L"COM23"));
  ::SendMessageW(item(id::kPortCombo), CB_SETCURSEL, static_cast<WPARAM>(at), 0);
  click(id::kConnect);
  EXPECT_EQ(log(), (std::vector<std::string>{"Connect failed.", ""}));
  EXPECT_EQ(text_of(item(id::kConnect)), L"Connect");

  // "Seach COM" fills the list again and selects nothing.
  click(id::kSearchCom);
  EXPECT_EQ(combo_entries(item(id::kPortCombo)), ports);
  EXPECT_EQ(::SendMessageW(item(id::kPortCombo), CB_GETCURSEL, 0, 0), CB_ERR);
}

TEST_F(Win32Dialog, TcpSessionReadsSetsAndResetsTheSimulatedReader) {
  qs::Simulator sim;
  qs::ReaderModel& model = sim.model();
  const std::uint8_t mac[] = {0x00, 0xE0, 0x4C, 0x55, 0x48, 0x0A};
  const std::uint8_t destination[] = {10, 0, 0, 254, 0x2C, 0x01};
  for (std::uint8_t i = 0; i < 6; ++i) {
    model.set_parameter(static_cast<std::uint8_t>(qs::parameter::kMac + i), mac[i]);
    model.set_parameter(static_cast<std::uint8_t>(qs::parameter::kDestinationIp + i), destination[i]);
  }
  model.set_network_block({{192, 168, 1, 200}, {255, 255, 255, 0}, {192, 168, 1, 1}, 300});
  const std::uint16_t port = sim.start_tcp();

  // "Set" is disabled before a connection: a click on it sends nothing.
  click(id::kSet);
  EXPECT_TRUE(log().empty());

  connect_tcp(port);
  EXPECT_EQ(text_of(item(id::kConnect)), L"Disconnect");
  EXPECT_TRUE(::IsWindowEnabled(item(id::kRead)));
  EXPECT_FALSE(::IsWindowEnabled(item(id::kComRadio)));

  click(id::kRead);
  EXPECT_EQ(log(), (std::vector<std::string>{"Connect Suc.", "", "Version V1.2", "", "Reading----------------------------",
                                             "", "Mac Read Suc.", ""}));
  EXPECT_EQ(text_of(item(id::kMac)), L"00E04C55480A");
  EXPECT_EQ(address_in(item(id::kIp)), "192.168.1.200");
  EXPECT_EQ(address_in(item(id::kMask)), "255.255.255.0");
  EXPECT_EQ(address_in(item(id::kGateway)), "192.168.1.1");
  EXPECT_EQ(address_in(item(id::kDestIp)), "10.0.0.254");
  EXPECT_EQ(text_of(item(id::kDestPort)), L"300");
  EXPECT_EQ(text_of(item(id::kRead)), L"Read");

  type_text(item(id::kMac), "021122334455");
  set_address(item(id::kIp), 10, 1, 2, 3);
  set_address(item(id::kMask), 255, 0, 0, 0);
  set_address(item(id::kGateway), 10, 1, 2, 1);
  set_address(item(id::kDestIp), 172, 16, 0, 9);
  type_text(item(id::kDestPort), "12345");
  click(id::kClear);
  EXPECT_TRUE(log().empty());
  click(id::kSet);
  EXPECT_EQ(log(), (std::vector<std::string>{"Writing----------------------------", "", "Mac Set Suc.", "", "Net Set Suc.",
                                             "", "Net Set Suc.", ""}));
  const auto memory = model.parameters();
  EXPECT_EQ(std::vector<std::uint8_t>(memory.begin() + qs::parameter::kMac, memory.begin() + qs::parameter::kMac + 6),
            (std::vector<std::uint8_t>{0x02, 0x11, 0x22, 0x33, 0x44, 0x55}));
  EXPECT_EQ(std::vector<std::uint8_t>(memory.begin() + qs::parameter::kDestinationIp,
                                      memory.begin() + qs::parameter::kDestinationIp + 6),
            (std::vector<std::uint8_t>{172, 16, 0, 9, 0x39, 0x30}));
  const qs::NetworkBlock written{{10, 1, 2, 3}, {255, 0, 0, 0}, {10, 1, 2, 1}, 300};
  EXPECT_EQ(model.network_block(), written);

  // Reset: the reader is told, and timer 1 closes the link at its next tick.
  click(id::kReset);
  EXPECT_TRUE(pump_until(dialog, [&] { return text_of(item(id::kConnect)) == L"Connect"; }, 5s))
      << "the connection timer did not close the link after the reset";
  EXPECT_FALSE(::IsWindowEnabled(item(id::kRead)));
}

// To the dialog's logic an address control with a blank field is blank, never 0.0.0.0; typed
// zeros are an address.
TEST_F(Win32Dialog, AnAddressControlWithABlankFieldReadsAsBlank) {
  HWND address = item(id::kIp);
  set_address(address, 10, 0, 13, 254);
  EXPECT_EQ(host.text(id::kIp), "10.0.13.254");
  ::SendMessageW(address, IPM_CLEARADDRESS, 0, 0);
  EXPECT_EQ(host.text(id::kIp), "");
  // One field typed, three blank.
  HWND field = ::GetWindow(address, GW_CHILD);
  ASSERT_NE(field, nullptr);
  ::SendMessageW(field, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"7"));
  EXPECT_EQ(host.text(id::kIp), "");
  set_address(address, 0, 0, 0, 0);
  EXPECT_EQ(host.text(id::kIp), "0.0.0.0");
  host.set_text(id::kIp, "");
  EXPECT_EQ(::SendMessageW(address, IPM_ISBLANK, 0, 0), TRUE);
}

// A Read whose network block fails blanks the address controls, and the Set after it leaves the
// block out instead of writing 0.0.0.0.
TEST_F(Win32Dialog, AFailedReadBlanksTheAddressesAndSetLeavesTheBlockOut) {
  qs::Simulator sim;
  const qs::NetworkBlock block{{192, 168, 1, 200}, {255, 255, 255, 0}, {192, 168, 1, 1}, 300};
  sim.model().set_network_block(block);
  connect_tcp(sim.start_tcp());
  click(id::kRead);
  EXPECT_EQ(address_in(item(id::kIp)), "192.168.1.200");

  qs::Fault refused;
  refused.status = 0x04;
  sim.set_fault(0x2B, refused);
  click(id::kClear);
  click(id::kRead);
  EXPECT_EQ(log(), (std::vector<std::string>{"Reading----------------------------", "", "Mac Read Suc.", "",
                                             "Net Read Failed.", ""}));
  for (const int control : {id::kIp, id::kMask, id::kGateway})
    EXPECT_EQ(::SendMessageW(item(control), IPM_ISBLANK, 0, 0), TRUE) << control;
  EXPECT_EQ(text_of(item(id::kValue16)), L"");

  sim.clear_faults();
  sim.clear_received();
  click(id::kClear);
  click(id::kSet);
  EXPECT_EQ(log(), (std::vector<std::string>{"Writing----------------------------", "", "Mac Set Suc.", "", "Net Error", "",
                                             "Net Set Suc.", ""}));
  for (const auto& frame : sim.received_frames()) EXPECT_NE(frame[3], 0x2C);
  EXPECT_EQ(sim.model().network_block(), block);
}

TEST_F(Win32Dialog, CloseReleasesTheSocketLayerAndEndsTheDialog) {
  ASSERT_TRUE(host.holds_socket_layer());
  ::SendMessageW(dialog, WM_CLOSE, 0, 0);
  EXPECT_FALSE(host.holds_socket_layer());
  EXPECT_EQ(host.ended(), DialogEnd::Cancelled);
  EXPECT_FALSE(::IsWindowVisible(dialog));
}

}  // namespace
}  // namespace velmora::win32
