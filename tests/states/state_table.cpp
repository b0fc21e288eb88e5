// The cells. A time-out state costs seconds a call, so it has as few cells as cover it: both
// links for a single command, one link for each other entry point, and the dialog's over TCP
// (its own serial link waits 2000 ms a byte and more for a reply: a minute for one Set).
#include "state_table.h"

#include <quennet/quennet.h>

namespace quennet::states {
namespace {

// quennet's exit statuses (cli/src/outcome.h, the manual).
constexpr int kOk = 0;
constexpr int kOpenFailed = 3;
constexpr int kNoAnswer = 4;
constexpr int kBadReply = 5;
constexpr int kFindings = 7;
constexpr int kOutputFailed = 74;

// A reply that carries another reader's address, to a request for one address, is stray
// input: the exchange ends as the library documents it in quennet.h.
constexpr int kStrayResult = QUENNET_ERR_RECEIVE;
constexpr int kStrayStatus = kNoAnswer;

constexpr int dialog(Dialog d) { return static_cast<int>(d); }

constexpr std::string_view kWineShares =
    "wine does not enforce share mode 0: a second CreateFileA on an open COM port succeeds";
constexpr std::string_view kRelayStays =
    "the COM ports under wine are the serial relay's ptys (tests/windows/serial_relay.py), which stay up for the "
    "whole run: nothing here makes one go away";
constexpr std::string_view kRelayNoSpeed =
    "the relay's pty passes bytes at any speed; only the simulator's own pty (Linux) reads the line speed";
constexpr std::string_view kDialogNoOutput = "the dialog writes no output stream: its log is a list control";
constexpr std::string_view kDllNoOutput = "the library writes no output of its own: its results are its return values";
constexpr std::string_view kWineNoFull =
    "Windows has no device whose every write fails (/dev/full), and quennet.exe's runner hands it a pipe only";

const std::vector<Cell> kCells = {
    // ---- port_absent: a device path that is not there; COM200, with no link, under wine
    {"port_absent", Entry::Command, Link::Serial, kOpenFailed},
    {"port_absent", Entry::Raw, Link::Serial, kOpenFailed},
    {"port_absent", Entry::SettingsSet, Link::Serial, kOpenFailed},
    {"port_absent", Entry::Doctor, Link::Serial, kOpenFailed},
    {"port_absent", Entry::Fleet, Link::Serial, kOpenFailed},
    {"port_absent", Entry::Dialog, Link::Serial, dialog(Dialog::ConnectFails)},
    {"port_absent", Entry::WindowsExe, Link::Serial, kOpenFailed},
    {"port_absent", Entry::WindowsDll, Link::Serial, QUENNET_ERR_OPEN},

    // ---- not_a_terminal: /dev/null; NUL under wine
    {"not_a_terminal", Entry::Command, Link::Serial, kOpenFailed},
    {"not_a_terminal", Entry::Raw, Link::Serial, kOpenFailed},
    {"not_a_terminal", Entry::SettingsSet, Link::Serial, kOpenFailed},
    {"not_a_terminal", Entry::Doctor, Link::Serial, kOpenFailed},
    {"not_a_terminal", Entry::Fleet, Link::Serial, kOpenFailed},
    {"not_a_terminal", Entry::Dialog, Link::Serial, dialog(Dialog::ConnectFails)},
    {"not_a_terminal", Entry::WindowsExe, Link::Serial, kOpenFailed},
    {"not_a_terminal", Entry::WindowsDll, Link::Serial, QUENNET_ERR_GET_SETTINGS},

    // ---- port_busy: the test holds the port, opened as the library opens it
    {"port_busy", Entry::Command, Link::Serial, kOpenFailed},
    {"port_busy", Entry::Raw, Link::Serial, kOpenFailed},
    {"port_busy", Entry::SettingsSet, Link::Serial, kOpenFailed},
    {"port_busy", Entry::Doctor, Link::Serial, kOpenFailed},
    {"port_busy", Entry::Fleet, Link::Serial, kOpenFailed},
    {"port_busy", Entry::Dialog, Link::Serial, dialog(Dialog::ConnectFails)},
    {"port_busy", Entry::WindowsExe, Link::Serial, 0, kWineShares},
    {"port_busy", Entry::WindowsDll, Link::Serial, 0, kWineShares},

    // ---- port_gone_before_request: the port goes away as a request begins (raw's one, or a
    // command's second)
    {"port_gone_before_request", Entry::Command, Link::Serial, kNoAnswer},
    {"port_gone_before_request", Entry::Raw, Link::Serial, kNoAnswer},
    {"port_gone_before_request", Entry::SettingsSet, Link::Serial, kNoAnswer},
    {"port_gone_before_request", Entry::Doctor, Link::Serial, kFindings},
    {"port_gone_before_request", Entry::Fleet, Link::Serial, kNoAnswer},
    {"port_gone_before_request", Entry::Dialog, Link::Serial, dialog(Dialog::StepsFail)},
    {"port_gone_before_request", Entry::WindowsExe, Link::Serial, 0, kRelayStays},
    {"port_gone_before_request", Entry::WindowsDll, Link::Serial, 0, kRelayStays},

    // ---- port_gone_mid_reply: half a reply, then the port goes away
    {"port_gone_mid_reply", Entry::Command, Link::Serial, kNoAnswer},
    {"port_gone_mid_reply", Entry::Raw, Link::Serial, kNoAnswer},
    {"port_gone_mid_reply", Entry::SettingsSet, Link::Serial, kNoAnswer},
    {"port_gone_mid_reply", Entry::Doctor, Link::Serial, kOpenFailed},
    {"port_gone_mid_reply", Entry::Fleet, Link::Serial, kNoAnswer},
    {"port_gone_mid_reply", Entry::Dialog, Link::Serial, dialog(Dialog::StepsFail)},
    {"port_gone_mid_reply", Entry::WindowsExe, Link::Serial, 0, kRelayStays},
    {"port_gone_mid_reply", Entry::WindowsDll, Link::Serial, 0, kRelayStays},

    // ---- silent
    {"silent", Entry::Command, Link::Tcp, kNoAnswer},
    {"silent", Entry::Command, Link::Serial, kNoAnswer},
    {"silent", Entry::Raw, Link::Serial, kNoAnswer},
    {"silent", Entry::SettingsSet, Link::Serial, kNoAnswer},
    {"silent", Entry::Doctor, Link::Tcp, kNoAnswer},
    {"silent", Entry::Fleet, Link::Tcp, kNoAnswer},
    {"silent", Entry::Dialog, Link::Tcp, dialog(Dialog::StepsFail)},
    {"silent", Entry::WindowsExe, Link::Serial, kNoAnswer},
    {"silent", Entry::WindowsDll, Link::Tcp, QUENNET_ERR_RECEIVE},

    // ---- babbling: bytes without pause, no reply among them
    {"babbling", Entry::Command, Link::Tcp, kBadReply},
    {"babbling", Entry::Command, Link::Serial, kBadReply},
    {"babbling", Entry::Raw, Link::Tcp, kBadReply},
    {"babbling", Entry::SettingsSet, Link::Serial, kBadReply},
    {"babbling", Entry::Doctor, Link::Tcp, kNoAnswer},
    {"babbling", Entry::Fleet, Link::Serial, kBadReply},
    {"babbling", Entry::Dialog, Link::Tcp, dialog(Dialog::StepsFail)},
    {"babbling", Entry::WindowsExe, Link::Serial, kBadReply},
    {"babbling", Entry::WindowsDll, Link::Tcp, QUENNET_ERR_REPLY},

    // ---- late: the reply comes after the time-out
    {"late", Entry::Command, Link::Tcp, kNoAnswer},
    {"late", Entry::Command, Link::Serial, kNoAnswer},
    {"late", Entry::Raw, Link::Serial, kNoAnswer},
    {"late", Entry::SettingsSet, Link::Serial, kNoAnswer},
    {"late", Entry::Doctor, Link::Tcp, kFindings},
    {"late", Entry::Fleet, Link::Serial, kNoAnswer},
    {"late", Entry::Dialog, Link::Tcp, dialog(Dialog::StepsFail)},
    {"late", Entry::WindowsExe, Link::Tcp, kNoAnswer},
    {"late", Entry::WindowsDll, Link::Serial, QUENNET_ERR_RECEIVE},

    // ---- other_speed: the simulator's pty at 9600 Bd, the client at 115200
    {"other_speed", Entry::Command, Link::Serial, kBadReply},
    {"other_speed", Entry::Raw, Link::Serial, kBadReply},
    {"other_speed", Entry::SettingsSet, Link::Serial, kBadReply},
    {"other_speed", Entry::Doctor, Link::Serial, kOk},
    {"other_speed", Entry::Fleet, Link::Serial, kBadReply},
    {"other_speed", Entry::Dialog, Link::Serial, dialog(Dialog::StepsFail)},
    {"other_speed", Entry::WindowsExe, Link::Serial, 0, kRelayNoSpeed},
    {"other_speed", Entry::WindowsDll, Link::Serial, 0, kRelayNoSpeed},

    // ---- other_address: reader 7's reply to a request for reader 5
    {"other_address", Entry::Command, Link::Tcp, kStrayStatus},
    {"other_address", Entry::Command, Link::Serial, kStrayStatus},
    {"other_address", Entry::Raw, Link::Tcp, kStrayStatus},
    {"other_address", Entry::SettingsSet, Link::Serial, kStrayStatus},
    {"other_address", Entry::Doctor, Link::Tcp, kFindings},
    {"other_address", Entry::Fleet, Link::Tcp, kStrayStatus},
    {"other_address", Entry::Dialog, Link::Tcp, dialog(Dialog::RepliesTaken)},
    {"other_address", Entry::Dialog, Link::Serial, dialog(Dialog::RepliesTaken)},
    {"other_address", Entry::WindowsExe, Link::Serial, kStrayStatus},
    {"other_address", Entry::WindowsDll, Link::Tcp, kStrayResult},

    // ---- tcp_refused
    {"tcp_refused", Entry::Command, Link::Tcp, kOpenFailed},
    {"tcp_refused", Entry::Raw, Link::Tcp, kOpenFailed},
    {"tcp_refused", Entry::SettingsSet, Link::Tcp, kOpenFailed},
    {"tcp_refused", Entry::Doctor, Link::Tcp, kOpenFailed},
    {"tcp_refused", Entry::Fleet, Link::Tcp, kOpenFailed},
    {"tcp_refused", Entry::Dialog, Link::Tcp, dialog(Dialog::ConnectFails)},
    {"tcp_refused", Entry::WindowsExe, Link::Tcp, kOpenFailed},
    {"tcp_refused", Entry::WindowsDll, Link::Tcp, QUENNET_ERR_CONNECT},

    // ---- never_accepts: a listener whose accept queue is full
    {"never_accepts", Entry::Command, Link::Tcp, kOpenFailed},
    {"never_accepts", Entry::Raw, Link::Tcp, kOpenFailed},
    {"never_accepts", Entry::SettingsSet, Link::Tcp, kOpenFailed},
    {"never_accepts", Entry::Doctor, Link::Tcp, kOpenFailed},
    {"never_accepts", Entry::Fleet, Link::Tcp, kOpenFailed},
    {"never_accepts", Entry::Dialog, Link::Tcp, dialog(Dialog::ConnectFails)},
    {"never_accepts", Entry::WindowsExe, Link::Tcp, kOpenFailed},
    {"never_accepts", Entry::WindowsDll, Link::Tcp, QUENNET_ERR_CONNECT},

    // ---- closed_mid_reply: three bytes of the reply, then the connection closed
    {"closed_mid_reply", Entry::Command, Link::Tcp, kNoAnswer},
    {"closed_mid_reply", Entry::Raw, Link::Tcp, kNoAnswer},
    {"closed_mid_reply", Entry::SettingsSet, Link::Tcp, kNoAnswer},
    {"closed_mid_reply", Entry::Doctor, Link::Tcp, kNoAnswer},
    {"closed_mid_reply", Entry::Fleet, Link::Tcp, kNoAnswer},
    {"closed_mid_reply", Entry::Dialog, Link::Tcp, dialog(Dialog::StepsFail)},
    {"closed_mid_reply", Entry::WindowsExe, Link::Tcp, kNoAnswer},
    {"closed_mid_reply", Entry::WindowsDll, Link::Tcp, QUENNET_ERR_RECEIVE},

    // ---- output_unwritable: standard output on /dev/full, a reader that answers
    {"output_unwritable", Entry::Command, Link::Tcp, kOutputFailed},
    {"output_unwritable", Entry::Raw, Link::Serial, kOutputFailed},
    {"output_unwritable", Entry::SettingsSet, Link::Tcp, kOutputFailed},
    {"output_unwritable", Entry::Doctor, Link::Tcp, kOutputFailed},
    {"output_unwritable", Entry::Fleet, Link::Tcp, kOutputFailed},
    {"output_unwritable", Entry::Dialog, Link::Tcp, 0, kDialogNoOutput},
    {"output_unwritable", Entry::WindowsExe, Link::Tcp, 0, kWineNoFull},
    {"output_unwritable", Entry::WindowsDll, Link::Tcp, 0, kDllNoOutput},
};

}  // namespace

const std::vector<Cell>& cells() { return kCells; }

std::string entry_name(Entry entry) {
  switch (entry) {
    case Entry::Command: return "Command";
    case Entry::Raw: return "Raw";
    case Entry::SettingsSet: return "SettingsSet";
    case Entry::Doctor: return "Doctor";
    case Entry::Fleet: return "Fleet";
    case Entry::Dialog: return "Dialog";
    case Entry::WindowsExe: return "WindowsExe";
    case Entry::WindowsDll: return "WindowsDll";
  }
  return "?";
}

std::string cell_name(const Cell& cell) {
  return std::string(cell.state) + "_" + entry_name(cell.entry) + (cell.link == Link::Tcp ? "_Tcp" : "_Serial");
}

void PrintTo(const Cell& cell, std::ostream* out) { *out << cell_name(cell); }

bool runs_here(Entry entry) {
#if defined(_WIN32)
  return entry == Entry::WindowsExe || entry == Entry::WindowsDll;
#else
  return entry != Entry::WindowsExe && entry != Entry::WindowsDll;
#endif
}

}  // namespace quennet::states
