// The dialog's start and end, its fields, the activity log, the port list, and the small
// handlers (Clear, the hidden mode radio buttons, the system menu).
#include "velmora_dlg.h"

#include "control_table.h"

#include <conversions.h>

#include <cstdio>

namespace velmora {

namespace values = quennet::values;

namespace {

// The fields whose length CollectFields checks, in the order it checks them. The most each
// may hold is its edit's typing limit in the control table.
struct LimitedField {
  std::string CVelmoraDlg::*field;
  int control;
};

constexpr LimitedField kLimitedFields[] = {
    {&CVelmoraDlg::portText, id::kTcpPort},
    {&CVelmoraDlg::destPortText, id::kDestPort},
    {&CVelmoraDlg::macText, id::kMac},
    {&CVelmoraDlg::text1006, id::kEdit1006},
};

std::size_t typing_limit(int control) { return static_cast<std::size_t>(find_control(control)->typing_limit); }

// The value-bound edits and their fields.
struct BoundEdit {
  int control;
  std::string CVelmoraDlg::*field;
};

constexpr BoundEdit kBoundEdits[] = {
    {id::kEdit1006, &CVelmoraDlg::text1006}, {id::kEdit1003, &CVelmoraDlg::text1003},
    {id::kDestPort, &CVelmoraDlg::destPortText}, {id::kMac, &CVelmoraDlg::macText},
    {id::kTcpPort, &CVelmoraDlg::portText},
};

}  // namespace

CVelmoraDlg::CVelmoraDlg(DialogHost& host, std::shared_ptr<const PortLister> ports)
    : host_(host), ports_(std::move(ports)) {}

void CVelmoraDlg::OnInitDialog() {
  ShowFields();
  FillPortCombo();
  host_.set_text(id::kReaderAddress, kDefaultReaderAddress);
  SetControlNumber(id::kTcpPort, kDefaultTcpPort);
  for (const int button : {id::kSet, id::kRead, id::kReset}) host_.set_enabled(button, false);
  host_.set_visible(id::kSerialCheck, false);
  host_.set_visible(id::kLanCheck, false);
  host_.set_checked(id::kLanRadio, false);
  host_.set_checked(id::kComRadio, true);
  // Every host also gives each edit the table's limit as it makes it.
  for (const int edit : {id::kEdit1006, id::kMac}) host_.set_typing_limit(edit, find_control(edit)->typing_limit);
}

void CVelmoraDlg::OnCommand(int control) {
  switch (control) {
    case id::kConnect: return OnConnect();
    case id::kRead: return OnRead();
    case id::kSet: return OnSet();
    case id::kReset: return OnReset();
    case id::kSearchCom: return OnSearchCom();
    case id::kClear: return OnClear();
    case id::kCommandMode: return OnCommandMode();
    case id::kAutoMode: return OnAutoMode();
    default: return;  // "启动服务器" and the rest do nothing
  }
}

void CVelmoraDlg::OnSysCommand(int command) {
  if ((command & ~0x0F) == kAboutCommand) host_.run_about_box();
}

void CVelmoraDlg::OnOK() {
  if (CollectFields()) host_.end_dialog(DialogEnd::Accepted);
}

void CVelmoraDlg::OnCancel() { host_.end_dialog(DialogEnd::Cancelled); }

// There is no socket layer to release here, and an open link stays open until the dialog
// object goes (a TCP link: its owner closes it) or the process ends.
void CVelmoraDlg::OnClose() { host_.end_dialog(DialogEnd::Cancelled); }

void CVelmoraDlg::OnClear() { host_.list_clear(id::kLog); }

void CVelmoraDlg::OnAutoMode() {
  if (!host_.checked(id::kAutoMode)) return;
  host_.set_visible(id::kSerialCheck, true);
  host_.set_visible(id::kLanCheck, true);
}

void CVelmoraDlg::OnCommandMode() {
  if (!host_.checked(id::kCommandMode)) return;
  host_.set_visible(id::kSerialCheck, false);
  host_.set_visible(id::kLanCheck, false);
}

void CVelmoraDlg::AddLogLine(std::string text) {
  host_.list_add(id::kLog, text);
  host_.list_add(id::kLog, "");
  host_.list_set_top(id::kLog, host_.list_count(id::kLog) - 1);
}

bool CVelmoraDlg::CollectFields() {
  for (const BoundEdit& edit : kBoundEdits) this->*edit.field = host_.text(edit.control);
  index1033 = host_.combo_selection(id::kCombo1033);
  for (const LimitedField& check : kLimitedFields) {
    const std::size_t limit = typing_limit(check.control);
    if ((this->*check.field).size() <= limit) continue;
    host_.warn("请输入不多于 " + std::to_string(limit) + " 个的字符。");
    host_.focus_and_select_all(check.control);
    return false;
  }
  return true;
}

void CVelmoraDlg::ShowFields() {
  for (const BoundEdit& edit : kBoundEdits) host_.set_text(edit.control, this->*edit.field);
  host_.combo_select(id::kCombo1033, index1033);
}

void CVelmoraDlg::FillPortCombo() {
  host_.combo_clear(id::kPortCombo);
  std::vector<PortFound> ports;
  ProbeSerialPorts(ports, *ports_);
  for (const PortFound& port : ports) host_.combo_add(id::kPortCombo, PortEntryText(port.number), port.device);
  host_.combo_select(id::kPortCombo, -1);
}

void CVelmoraDlg::OnSearchCom() { FillPortCombo(); }

int CVelmoraDlg::ControlNumber(int control) const { return values::DialogTextToInt(host_.text(control)); }

void CVelmoraDlg::SetControlNumber(int control, int value) { host_.set_text(control, std::to_string(value)); }

}  // namespace velmora
