// The main dialog's logic: its fields, the link globals, the activity log and the handlers of
// every event. It drives the controls only through a DialogHost.
#pragma once

#include "dialog_host.h"
#include "port_discovery.h"

#include <quennet/quennet.h>
#include <quennet/reader.hpp>
#include <settings_layout.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

// The kind of link a connect opened. It stays after the close that follows a reset, so that
// the next connect uses the same kind; a disconnect sets None.
enum class LinkKind : int { None = 0, Serial = 1, Tcp = 2 };

// The link state that connecting, reading, writing and resetting share.
struct LinkGlobals {
  LinkKind g_linkKind = LinkKind::None;
  QuennetHandle g_hCom = 0;
  QuennetHandle g_sock = 0;
  int g_resetPending = 0;
};

inline constexpr int kReaderAddr = 255;
inline constexpr int kSerialBaud = 115200;
inline constexpr int kConnectionTimer = 1;
inline constexpr int kConnectionTimerPeriodMs = 500;
inline constexpr const char* kDefaultReaderAddress = "192.168.1.200";
inline constexpr int kDefaultTcpPort = 100;
// The system menu's About entry and the ids that reach it (16 to 31).
inline constexpr int kAboutCommand = 16;

class CVelmoraDlg {
 public:
  explicit CVelmoraDlg(DialogHost& host, std::shared_ptr<const PortLister> ports = SystemPortLister());

  // ---- Events
  void OnInitDialog();
  // A click on a push button, check box or radio button.
  void OnCommand(int control);
  void OnTimer(int timer_id);
  void OnSysCommand(int command);
  // Enter while the focus is not on a push button.
  void OnOK();
  // Escape.
  void OnCancel();
  // The window's close button.
  void OnClose();

  // ---- Handlers of the controls
  void OnConnect();
  void OnRead();
  void OnSet();
  void OnReset();
  void OnSearchCom();
  void OnClear();
  void OnCommandMode();
  void OnAutoMode();

  // ---- Dialog operations
  void AddLogLine(std::string text);
  bool CollectFields();
  void ShowFields();
  void FillPortCombo();

  const LinkGlobals& globals() const { return globals_; }

  // Value-bound fields.
  std::string text1006;
  std::string text1003;
  std::string destPortText;
  std::string macText;
  int index1033 = -1;
  std::string portText;

 private:
  // Connection control.
  void ShowSerialVersion(QuennetHandle hCom, int readerAddr);
  void ConnectSerial();
  void ConnectTcp();
  void Disconnect();
  // Closes the TCP link; QUENNET_OK once closed.
  int CloseTcp();
  void EnterLinkState(LinkKind link_kind);
  void LeaveLinkState();

  // Reading and writing over the serial link, a step each. Read, Set and Reset go on with the
  // next step whatever became of this one, so a step has no result to give back.
  void ReadMacSerial(QuennetHandle hCom, int readerAddr);
  void ReadNetworkSerial(QuennetHandle hCom, int readerAddr);
  void ReadDestinationSerial(QuennetHandle hCom, int readerAddr);
  void WriteMacSerial(QuennetHandle hCom, int readerAddr);
  void WriteNetworkSerial(QuennetHandle hCom, int readerAddr);
  void WriteDestinationSerial(QuennetHandle hCom, int readerAddr);
  void ResetSerial(QuennetHandle hCom, int readerAddr);

  // The TCP steps of Read and Set.
  void ReadOverTcp();
  void WriteOverTcp();

  // What a step of Read got, shown; nullptr: the step failed, and its fields are blanked.
  void ShowMacRead(const quennet::values::MacBytes* mac);
  void ShowNetworkRead(const quennet::values::NetworkBlock* block);
  void ShowDestinationRead(const quennet::values::DestinationBytes* destination);

  // What Set writes of the network block and of the destination, as the controls show them:
  // nothing while an address that the block needs is blank, so a blank is never written as
  // 0.0.0.0.
  std::optional<quennet::values::NetworkBlock> TypedNetworkBlock() const;
  bool DestinationAddressBlank() const;

  // Reading an edit as a number, and setting it from one, the way the dialog does.
  int ControlNumber(int control) const;
  void SetControlNumber(int control, int value);

  DialogHost& host_;
  std::shared_ptr<const PortLister> ports_;
  LinkGlobals globals_;
  // The owner of the TCP link whose socket g_sock names; it closes the link when the dialog
  // goes, if no disconnect did.
  quennet::reader tcp_reader_{quennet::link(), kReaderAddr};
};

}  // namespace velmora
