// The dialog on a fake host with a simulated reader behind it, reachable over TCP on 127.0.0.1
// and over a serial port that the port list offers: on Linux a pty linked as COM7, on Windows
// a COM port that the test's serial relay holds.
//
// On Linux the user's ports folder, the device folder and the kernel's tty folder are temporary
// folders of the test, and XDG_CONFIG_HOME points at the first, so the port list and the COM
// name mapping see only what the test puts there. On Windows the port list has only what the
// test adds: the relay's ports are not registered with the system.
#pragma once

#include "../support/test_platform.h"
#include "../support/port_listers.h"
#include "../support/simulated_reader.h"

#include "fake_host.h"
#include "velmora_dlg.h"

#include <quennet/quennet.h>
#include <quennet/sim/simulator.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace velmora::testing_support {

namespace fs = std::filesystem;

// A folder of its own in the temporary folder, removed with everything in it at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

using quennet::testing_support::ClosedPort;

// The log entries that these lines make: each line followed by an empty entry.
std::vector<std::string> log_of(std::initializer_list<std::string> lines);


// How the dialog shows a state of its link.
struct LinkState {
  const char* name;
  const char* caption;   // of 1017
  bool operations;       // "Set", "Read" and "Reset" enabled
  bool com_enabled;
  bool lan_enabled;
  LinkKind link_kind;
  std::optional<bool> timer_running;  // empty: either
};

inline constexpr LinkState kIdle{"Idle", "Connect", false, true, true, LinkKind::None, std::nullopt};
inline constexpr LinkState kSerialLink{"Serial link", "Disconnect", true, true, false, LinkKind::Serial, true};
inline constexpr LinkState kTcpLink{"TCP link", "Disconnect", true, false, true, LinkKind::Tcp, true};
inline constexpr LinkState kClosedAfterSerialReset{"Closed after a serial reset", "Connect", false, true, false,
                                                   LinkKind::Serial, false};
inline constexpr LinkState kClosedAfterTcpReset{"Closed after a TCP reset", "Connect", false, false, true, LinkKind::Tcp,
                                                false};

using Link = quennet::testing_support::LinkKind;
inline std::string link_name(const testing::TestParamInfo<Link>& info) {
  return quennet::testing_support::link_name(info.param);
}

// The machine's port listing as the test sees it (if any), plus entries a test adds.
class TestPorts final : public PortLister {
 public:
  explicit TestPorts(std::shared_ptr<const PortLister> machine) : machine_(std::move(machine)) {}
  void list(std::vector<PortFound>& list) const override {
    if (machine_) machine_->list(list);
    list.insert(list.end(), also.begin(), also.end());
  }
  std::vector<PortFound> also;

 private:
  std::shared_ptr<const PortLister> machine_;
};

// What the dialog's tests need of the platform: posix_dialog_platform.cpp or
// win32_dialog_platform.cpp, chosen by the build.
namespace platform {
// The machine's port listing over the test's folders (Linux), or none (Windows).
std::shared_ptr<const PortLister> machine_ports(const quennet::os::posix::PortPlaces& places);
// Starts the serial side of `sim` as a port that `ports` lists, and returns the COM name the
// dialog connects to. Linux: the simulator's pty, linked as `com7_link`; Windows: a port of the
// relay, held by `side`.
std::string start_serial(quennet::sim::Simulator& sim, const fs::path& com7_link, TestPorts& ports,
                         std::unique_ptr<quennet::testing_support::SerialSide>& side);
// Lists the serial port once more under COM`number` (Linux: another link to it).
void add_second_name(const std::string& serial_port, int number, const fs::path& ports_folder, TestPorts& ports);
// Points the library's port mapping at the test's ports folder (Linux), or nothing; and back.
void use_config_home(const fs::path& folder);
void restore_config_home();
// The descriptors (Linux) or handles (Windows) this process holds open.
std::size_t open_handles();
}  // namespace platform

class DialogFixture : public testing::Test {
 protected:
  DialogFixture();
  ~DialogFixture() override;

  // The ports folder's link for COM7, the pty of the simulator.
  fs::path com7() const { return ports_folder() / "com7"; }
  fs::path ports_folder() const { return root_.path() / "config" / "quennet" / "ports"; }
  fs::path dev_dir() const { return root_.path() / "dev"; }
  fs::path sys_dir() const { return root_.path() / "sys"; }
  quennet::os::posix::PortPlaces places() const { return {ports_folder(), dev_dir(), sys_dir(), "/proc/tty/drivers"}; }
  // The port listing of the dialog under test, for another dialog to share.
  std::shared_ptr<const PortLister> ports() const { return ports_; }

  // Starts the simulator's serial side (before the dialog opens, so the list has it).
  void start_serial();
  // The COM name of the simulator's serial side: COM7 on Linux.
  const std::string& serial_port() const { return serial_port_; }
  // The dialog's start.
  void open_dialog() { dlg.OnInitDialog(); }

  // Connects over the serial link on COM7 or over TCP to the simulator; the link must open.
  void connect(Link link);
  void connect_serial();
  void connect_tcp();
  // Points 1039 and 1040 at a loopback port.
  void aim_tcp(int port);

  void expect_state(const LinkState& state) const;
  const std::vector<std::string>& log() const { return host.list(id::kLog); }
  // The frames of one command code that the simulator received, in order.
  std::vector<std::vector<std::uint8_t>> frames(std::uint8_t code) const;

  TempDir root_;
  std::shared_ptr<TestPorts> ports_ = std::make_shared<TestPorts>(platform::machine_ports(places()));
  quennet::sim::Simulator sim;
  FakeHost host;
  CVelmoraDlg dlg;
  std::optional<std::uint16_t> tcp_port_;
  std::unique_ptr<quennet::testing_support::SerialSide> serial_side_;
  std::string serial_port_;
};

}  // namespace velmora::testing_support
