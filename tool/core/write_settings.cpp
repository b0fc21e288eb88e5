// "Set": the MAC address, the network settings block and the destination block, written from
// the dialog's controls.
//
// Only what the user typed is written: a MAC text that is not exactly 12 hexadecimal digits is
// treated as a wrong length, and a destination port outside 0..65535 writes no destination. A
// blank address control is not 0.0.0.0: the block that needs it is left out and the log says
// "Net Error" in its place, on either link; a typed 0.0.0.0 is written.
#include "control_table.h"
#include "tool_serial_link.h"
#include "velmora_dlg.h"

#include <conversions.h>
#include <settings_layout.h>

#include <algorithm>
#include <optional>
#include <thread>

namespace velmora {

namespace values = quennet::values;

namespace {

constexpr std::chrono::milliseconds kSerialStepPause{100};
constexpr int kMaxPort = 65535;

bool is_mac_text(const std::string& text) {
  return text.size() == 2 * QUENNET_PARAM_MAC_SIZE &&
         std::all_of(text.begin(), text.end(), [](char c) { return values::HexCharValue(c) != 255; });
}

values::MacBytes mac_bytes(const std::string& text) {
  values::MacBytes mac{};
  values::HexTextToBytes(text, mac);
  return mac;
}

std::array<std::uint8_t, 4> address_bytes(const std::string& text) {
  std::array<std::uint8_t, 4> bytes{};
  values::AddressTextToBytes(text, bytes);
  return bytes;
}

// The destination address and port as the reader keeps them, or nothing for a port that no
// one could have typed.
std::optional<values::DestinationBytes> destination_bytes(const std::string& address, const std::string& port_text) {
  const int port = values::DecimalTextToInt(port_text);
  if (port < 0 || port > kMaxPort) return std::nullopt;
  values::DestinationBytes bytes{};
  const std::array<std::uint8_t, 4> ip = address_bytes(address);
  std::copy(ip.begin(), ip.end(), bytes.begin());
  bytes[4] = static_cast<std::uint8_t>(port & 0xFF);
  bytes[5] = static_cast<std::uint8_t>((port >> 8) & 0xFF);
  return bytes;
}

constexpr const char* kBlankAddress = "Net Error";
constexpr const char* kNetSetFailed = "Net Set Failed.";

}  // namespace

std::optional<values::NetworkBlock> CVelmoraDlg::TypedNetworkBlock() const {
  const std::string ip = host_.text(id::kIp);
  const std::string mask = host_.text(id::kMask);
  const std::string gateway = host_.text(id::kGateway);
  if (ip.empty() || mask.empty() || gateway.empty()) return std::nullopt;
  const int value16 = ControlNumber(id::kValue16);
  return values::NetworkBlock{
      address_bytes(ip),
      address_bytes(mask),
      address_bytes(gateway),
      {static_cast<std::uint8_t>((value16 >> 8) & 0xFF), static_cast<std::uint8_t>(value16 & 0xFF)}};
}

bool CVelmoraDlg::DestinationAddressBlank() const { return host_.text(id::kDestIp).empty(); }

void CVelmoraDlg::OnSet() {
  AddLogLine("Writing----------------------------");
  host_.set_text(id::kSet, "Writing....");
  host_.set_enabled(id::kSet, false);
  if (globals_.g_linkKind == LinkKind::Serial) {
    WriteMacSerial(globals_.g_hCom, kReaderAddr);
    std::this_thread::sleep_for(kSerialStepPause);
    WriteNetworkSerial(globals_.g_hCom, kReaderAddr);
    std::this_thread::sleep_for(kSerialStepPause);
    WriteDestinationSerial(globals_.g_hCom, kReaderAddr);
    std::this_thread::sleep_for(kSerialStepPause);
  } else if (globals_.g_linkKind == LinkKind::Tcp) {
    WriteOverTcp();
  }
  host_.set_text(id::kSet, "Write");
  host_.set_enabled(id::kSet, true);
}

void CVelmoraDlg::WriteOverTcp() {
  const QuennetHandle sock = globals_.g_sock;
  // Collected twice here and again before each later step. The texts come out the same each
  // time, but every collection warns again of a field over its limit: the warnings a Set shows
  // are one per collection (four over TCP, three over the serial link).
  CollectFields();
  CollectFields();
  if (!is_mac_text(macText)) {
    AddLogLine("Mac Error");
    return;
  }
  const auto mac = mac_bytes(macText);
  AddLogLine(Parameter_SetReader(0, sock, QUENNET_PARAM_MAC, QUENNET_PARAM_MAC_SIZE, mac.data(), kReaderAddr) ==
                     QUENNET_OK
                 ? "Mac Set Suc."
                 : "Mac Set Failed.");

  CollectFields();
  if (const auto block = TypedNetworkBlock()) {
    AddLogLine(Config_SetIntrnetAccess(0, sock, block->ip.data(), block->mask.data(), block->gateway.data(),
                                       block->value16.data(), kReaderAddr) == QUENNET_OK
                   ? "Net Set Suc."
                   : kNetSetFailed);
  } else {
    AddLogLine(kBlankAddress);
  }

  CollectFields();
  if (DestinationAddressBlank()) {
    AddLogLine(kBlankAddress);
    return;
  }
  const auto destination = destination_bytes(host_.text(id::kDestIp), destPortText);
  const bool written =
      destination.has_value() && Parameter_SetReader(0, sock, QUENNET_PARAM_DESTINATION, QUENNET_PARAM_DESTINATION_SIZE,
                                                     destination->data(), kReaderAddr) == QUENNET_OK;
  AddLogLine(written ? "Net Set Suc." : kNetSetFailed);
}

void CVelmoraDlg::WriteMacSerial(QuennetHandle hCom, int readerAddr) {
  CollectFields();
  if (!is_mac_text(macText)) return;
  const auto mac = mac_bytes(macText);
  AddLogLine(Com_SetParameter(hCom, QUENNET_PARAM_MAC, QUENNET_PARAM_MAC_SIZE, mac.data(), readerAddr) == QUENNET_OK
                 ? "Set Mac Suc."
                 : "Set Mac Failed.");
  ShowFields();
}

// Over the serial link the network and destination steps say nothing when they succeed, and
// the TCP path's words when they fail.
void CVelmoraDlg::WriteNetworkSerial(QuennetHandle hCom, int readerAddr) {
  CollectFields();
  if (const auto block = TypedNetworkBlock()) {
    const int value16 = block->value16[0] * 256 + block->value16[1];
    if (Com_SetIntrnetAccess(hCom, block->ip.data(), block->mask.data(), block->gateway.data(), value16, readerAddr) !=
        QUENNET_OK)
      AddLogLine(kNetSetFailed);
  } else {
    AddLogLine(kBlankAddress);
  }
  ShowFields();
}

void CVelmoraDlg::WriteDestinationSerial(QuennetHandle hCom, int readerAddr) {
  CollectFields();
  if (DestinationAddressBlank()) {
    AddLogLine(kBlankAddress);
  } else {
    const auto destination = destination_bytes(host_.text(id::kDestIp), destPortText);
    if (!destination || Com_SetParameter(hCom, QUENNET_PARAM_DESTINATION, QUENNET_PARAM_DESTINATION_SIZE,
                                         destination->data(), readerAddr) != QUENNET_OK)
      AddLogLine(kNetSetFailed);
  }
  ShowFields();
}

}  // namespace velmora
