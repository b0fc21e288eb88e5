// "Read": the MAC address (parameter memory from QUENNET_PARAM_MAC on), the network settings
// block, and the destination address and port (from QUENNET_PARAM_DESTINATION on, the port
// least significant byte first), shown in the dialog.
//
// Every step that fails says so and blanks its own fields, on either link: a field never shows
// a value that this Read did not get (another reader's, read earlier), which a Set would then
// write to this one.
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

// A failed step's line, the same on either link.
constexpr const char* kMacReadFailed = "Mac Read Failed.";
constexpr const char* kNetReadFailed = "Net Read Failed.";
constexpr const char* kDistReadFailed = "Dist Read Failed.";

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

void CVelmoraDlg::ShowMacRead(const values::MacBytes* mac) {
  macText = mac != nullptr ? values::BytesToHexText(*mac) : std::string();
  ShowFields();
}

void CVelmoraDlg::ShowNetworkRead(const values::NetworkBlock* block) {
  if (block != nullptr) {
    host_.set_text(id::kIp, address_text(block->ip));
    host_.set_text(id::kMask, address_text(block->mask));
    host_.set_text(id::kGateway, address_text(block->gateway));
    SetControlNumber(id::kValue16, block->value16[0] * 256 + block->value16[1]);
  } else {
    for (const int control : {id::kIp, id::kMask, id::kGateway, id::kValue16}) host_.set_text(control, "");
  }
  ShowFields();
}

void CVelmoraDlg::ShowDestinationRead(const values::DestinationBytes* destination) {
  if (destination != nullptr) {
    host_.set_text(id::kDestIp, address_text(std::span(*destination).first<4>()));
    destPortText = std::to_string((*destination)[4] + 256 * (*destination)[5]);
  } else {
    host_.set_text(id::kDestIp, "");
    destPortText.clear();
  }
  ShowFields();
}

void CVelmoraDlg::ReadOverTcp() {
  const QuennetHandle sock = globals_.g_sock;

  values::MacBytes mac{};
  const bool mac_read =
      Parameter_GetReader(0, sock, QUENNET_PARAM_MAC, QUENNET_PARAM_MAC_SIZE, mac.data(), kReaderAddr) == QUENNET_OK;
  ShowMacRead(mac_read ? &mac : nullptr);
  AddLogLine(mac_read ? "Mac Read Suc." : kMacReadFailed);

  values::NetworkBlock block{};
  const bool block_read = Config_GetIntrnetAccess(0, sock, block.ip.data(), block.mask.data(), block.gateway.data(),
                                                  block.value16.data(), kReaderAddr) == QUENNET_OK;
  ShowNetworkRead(block_read ? &block : nullptr);
  if (!block_read) AddLogLine(kNetReadFailed);

  values::DestinationBytes destination{};
  const bool destination_read = Parameter_GetReader(0, sock, QUENNET_PARAM_DESTINATION, QUENNET_PARAM_DESTINATION_SIZE,
                                                    destination.data(), kReaderAddr) == QUENNET_OK;
  ShowDestinationRead(destination_read ? &destination : nullptr);
  if (!destination_read) AddLogLine(kDistReadFailed);
}

// A successful serial step says nothing.
void CVelmoraDlg::ReadMacSerial(QuennetHandle hCom, int readerAddr) {
  values::MacBytes mac{};
  const bool read =
      Com_GetParameter(hCom, QUENNET_PARAM_MAC, QUENNET_PARAM_MAC_SIZE, mac.data(), readerAddr) == QUENNET_OK;
  ShowMacRead(read ? &mac : nullptr);
  if (!read) AddLogLine(kMacReadFailed);
}

void CVelmoraDlg::ReadNetworkSerial(QuennetHandle hCom, int readerAddr) {
  values::NetworkBlock block{};
  std::uint16_t value16 = 0;
  const bool read = Com_GetIntrnetAccess(hCom, block.ip.data(), block.mask.data(), block.gateway.data(), &value16,
                                         readerAddr) == QUENNET_OK;
  block.value16 = {static_cast<std::uint8_t>(value16 >> 8), static_cast<std::uint8_t>(value16 & 0xFF)};
  ShowNetworkRead(read ? &block : nullptr);
  if (!read) AddLogLine(kNetReadFailed);
}

void CVelmoraDlg::ReadDestinationSerial(QuennetHandle hCom, int readerAddr) {
  values::DestinationBytes destination{};
  const bool read = Com_GetParameter(hCom, QUENNET_PARAM_DESTINATION, QUENNET_PARAM_DESTINATION_SIZE,
                                     destination.data(), readerAddr) == QUENNET_OK;
  ShowDestinationRead(read ? &destination : nullptr);
  if (!read) AddLogLine(kDistReadFailed);
}

}  // namespace velmora
