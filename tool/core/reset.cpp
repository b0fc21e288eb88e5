// "Reset": the reset command, then the connection timer closes the link at its next tick.
#include "tool_serial_link.h"
#include "velmora_dlg.h"

namespace velmora {

void CVelmoraDlg::OnReset() {
  if (globals_.g_linkKind == LinkKind::Serial) ResetSerial(globals_.g_hCom, kReaderAddr);
  else if (globals_.g_linkKind == LinkKind::Tcp) Config_ResetReader(0, globals_.g_sock, kReaderAddr);
  globals_.g_resetPending = 1;
}

void CVelmoraDlg::ResetSerial(QuennetHandle hCom, int readerAddr) {
  // A failed reset logs an empty line.
  AddLogLine(Com_ResetReader(hCom, readerAddr) == QUENNET_OK ? "Reset" : "");
  ShowFields();
}

}  // namespace velmora
