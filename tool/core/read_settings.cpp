// "Read": the MAC address (parameter memory from QUENNET_PARAM_MAC on), the network settings
// block, and the destination address and port (from QUENNET_PARAM_DESTINATION on, the port
// least significant byte first), shown in the dialog.
#include "control_table.h"
#include "tool_serial_link.h"
#include "velmora_dlg.h"

#include <conversions.h>
#include <settings_layout.h>

#include <array>

namespace velmora {

namespace values = quennet::values;

namespace {

std::string address_text(std::span<const std::uint8_t, 4> bytes) {
  std::string text;
  values::BytesToAddressText(bytes, text);
  return text;
}

}  // namespace

void CVelmoraDlg::OnRead() {
  AddLogLine("Reading----------------------------");
  host_.set_text(id::kRead, "Reading...");
  host_.set_enabled(id::kRead, false);
  if (globals_.g_linkKind == LinkKind::Serial) {
    ReadMacSerial(globals_.g_hCom, kReaderAddr);
    ReadNetworkSerial(globals_.g_hCom, kReaderAddr);
    ReadDestinationSerial(globals_.g_hCom, kReaderAddr);
  } else if (globals_.g_linkKind == LinkKind::Tcp) {
    ReadOverTcp();
  }
  host_.set_text(id::kRead, "Read");
  host_.set_enabled(id::kRead, true);
}

void CVelmoraDlg::ReadOverTcp() {
  const QuennetHandle sock = globals_.g_sock;

  values::MacBytes mac{};
  if (Parameter_GetReader(0, sock, QUENNET_PARAM_MAC, QUENNET_PARAM_MAC_SIZE, mac.data(), kReaderAddr) == QUENNET_OK) {
    macText = values::BytesToHexText(mac);
    ShowFields();
    AddLogLine("Mac Read Suc.");
  } else {
    AddLogLine("Mac Read Failed.");
  }

  values::NetworkBlock block{};
  if (Config_GetIntrnetAccess(0, sock, block.ip.data(), block.mask.data(), block.gateway.data(),
                              block.value16.data(), kReaderAddr) == QUENNET_OK) {
    host_.set_text(id::kIp, address_text(block.ip));
    host_.set_text(id::kMask, address_text(block.mask));
    host_.set_text(id::kGateway, address_text(block.gateway));
    SetControlNumber(id::kValue16, block.value16[0] * 256 + block.value16[1]);
    ShowFields();
  }

  values::DestinationBytes destination{};
  if (Parameter_GetReader(0, sock, QUENNET_PARAM_DESTINATION, QUENNET_PARAM_DESTINATION_SIZE, destination.data(), kReaderAddr) ==
      QUENNET_OK) {
    host_.set_text(id::kDestIp, address_text(std::span(destination).first<4>()));
    destPortText = std::to_string(destination[4] + 256 * destination[5]);
    ShowFields();
  }
}

void CVelmoraDlg::ReadMacSerial(QuennetHandle hCom, int readerAddr) {
  values::MacBytes mac{};
  if (Com_GetParameter(hCom, QUENNET_PARAM_MAC, QUENNET_PARAM_MAC_SIZE, mac.data(), readerAddr) == QUENNET_OK)
    macText = values::BytesToHexText(mac);
  ShowFields();
}

void CVelmoraDlg::ReadNetworkSerial(QuennetHandle hCom, int readerAddr) {
  values::NetworkBlock block{};
  std::uint16_t value16 = 0;
  std::string ip, mask, gateway;
  if (Com_GetIntrnetAccess(hCom, block.ip.data(), block.mask.data(), block.gateway.data(), &value16, readerAddr) ==
      QUENNET_OK) {
    ip = address_text(block.ip);
    mask = address_text(block.mask);
    gateway = address_text(block.gateway);
  }
  // After a failure the three addresses blank and the value goes to 0.
  host_.set_text(id::kIp, ip);
  host_.set_text(id::kMask, mask);
  host_.set_text(id::kGateway, gateway);
  SetControlNumber(id::kValue16, value16);
  ShowFields();
}

void CVelmoraDlg::ReadDestinationSerial(QuennetHandle hCom, int readerAddr) {
  values::DestinationBytes destination{};
  if (Com_GetParameter(hCom, QUENNET_PARAM_DESTINATION, QUENNET_PARAM_DESTINATION_SIZE, destination.data(), readerAddr) == QUENNET_OK) {
    host_.set_text(id::kDestIp, address_text(std::span(destination).first<4>()));
    destPortText = std::to_string(destination[4] + 256 * destination[5]);
  }
  ShowFields();
}

}  // namespace velmora
