// Connecting and disconnecting (button 1017), the version shown after connecting, and the
// timer that closes the link after a reset.
//
// A failed connect leaves nothing behind: a port opened but refused its settings is closed
// again, a socket whose connection failed is closed, and g_hCom and g_sock keep the values
// they had.
//
// The TCP link is the library's, held by a quennet::reader of the C++ face that owns the
// socket; g_sock names it for the commands. The serial link is the tool's own (its Com_*
// functions, with their own time-outs and frames): the face holds only the library's links.
#include "control_table.h"
#include "tool_serial_link.h"
#include "velmora_dlg.h"

#include <cstdio>
#include <system_error>
#include <utility>

namespace velmora {
namespace {

constexpr const char* kConnectCaption = "Connect";
constexpr const char* kDisconnectCaption = "Disconnect";
constexpr int kOperationButtons[] = {id::kSet, id::kRead, id::kReset};

}  // namespace

void CVelmoraDlg::EnterLinkState(LinkKind link_kind) {
  host_.set_text(id::kConnect, kDisconnectCaption);
  for (const int button : kOperationButtons) host_.set_enabled(button, true);
  globals_.g_linkKind = link_kind;
  host_.set_enabled(link_kind == LinkKind::Serial ? id::kLanRadio : id::kComRadio, false);
  host_.start_timer(kConnectionTimer, kConnectionTimerPeriodMs);
  AddLogLine("Connect Suc.");
}

void CVelmoraDlg::LeaveLinkState() {
  host_.set_text(id::kConnect, kConnectCaption);
  for (const int button : kOperationButtons) host_.set_enabled(button, false);
  globals_.g_linkKind = LinkKind::None;
  host_.set_enabled(id::kComRadio, true);
  host_.set_enabled(id::kLanRadio, true);
}

void CVelmoraDlg::OnConnect() {
  CollectFields();
  const std::string caption = host_.text(id::kConnect);
  if (caption == kConnectCaption) {
    // Both radio buttons checked at once is not reachable by clicking; each then tries its link.
    if (host_.checked(id::kComRadio)) ConnectSerial();
    if (host_.checked(id::kLanRadio)) ConnectTcp();
  } else if (caption == kDisconnectCaption) {
    Disconnect();
  }
}

void CVelmoraDlg::ConnectSerial() {
  const int selected = host_.combo_selection(id::kPortCombo);
  const std::string port_name = selected >= 0 ? host_.combo_entry(id::kPortCombo, selected) : "";
  QuennetHandle handle = 0;
  const int result = Com_Open(&handle, port_name.c_str(), kSerialBaud);
  if (result == QUENNET_OK) {
    globals_.g_hCom = handle;
    EnterLinkState(LinkKind::Serial);
    ShowSerialVersion(globals_.g_hCom, kReaderAddr);
  } else {
    if (handle != 0 && handle != QUENNET_INVALID_HANDLE) Com_Close(handle);
    AddLogLine("Connect failed.");
  }
}

void CVelmoraDlg::ConnectTcp() {
  const std::string address = host_.text(id::kReaderAddress);
  std::error_code connected;
  quennet::tcp_link opened = quennet::tcp_link::connect(address, ControlNumber(id::kTcpPort), connected);
  if (connected) {
    AddLogLine("Connect failed.");
    return;
  }
  tcp_reader_.connection() = std::move(opened);
  globals_.g_sock = tcp_reader_.connection().socket_handle();
  EnterLinkState(LinkKind::Tcp);
  std::error_code asked;
  const quennet::firmware_version version = tcp_reader_.version(asked);
  if (!asked) {
    char line[32];
    std::snprintf(line, sizeof line, "Version V%u.%u", version.major, version.minor);
    AddLogLine(line);
  } else {
    AddLogLine("Version Failed");
  }
}

void CVelmoraDlg::Disconnect() {
  if (globals_.g_linkKind == LinkKind::Serial && Com_Close(globals_.g_hCom) == 0) LeaveLinkState();
  if (globals_.g_linkKind == LinkKind::Tcp && CloseTcp() == QUENNET_OK) LeaveLinkState();
}

int CVelmoraDlg::CloseTcp() {
  std::error_code closed;
  tcp_reader_.connection().close(closed);
  return closed.value();
}

void CVelmoraDlg::ShowSerialVersion(QuennetHandle hCom, int readerAddr) {
  std::uint8_t major = 0, minor = 0;
  if (Com_GetVersion(hCom, &major, &minor, readerAddr) == QUENNET_OK) {
    char line[32];
    std::snprintf(line, sizeof line, "Version: V%02d.%02d", major, minor);
    AddLogLine(line);
  }
}

void CVelmoraDlg::OnTimer(int timer_id) {
  if (timer_id != kConnectionTimer || globals_.g_resetPending != 1) return;
  int closed = -1;
  if (globals_.g_linkKind == LinkKind::Serial) closed = Com_Close(globals_.g_hCom);
  else if (globals_.g_linkKind == LinkKind::Tcp) closed = CloseTcp();
  if (closed == 0) {
    // The link kind and the radio buttons stay: the next connect uses the same kind of link.
    host_.set_text(id::kConnect, kConnectCaption);
    for (const int button : kOperationButtons) host_.set_enabled(button, false);
  }
  host_.stop_timer(kConnectionTimer);
  globals_.g_resetPending = 0;
}

}  // namespace velmora
