// `quennet ports`: the listing of the library's OS layer, the one the field tool's port list
// shows, with the device behind each name.
#include "program.h"

#include "os/os.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace quennet::cli::test {
namespace {

namespace fs = std::filesystem;

// Checks the port listing against a throwaway configuration folder, so the user's own linked ports
// play no part. A PortsFolder makes the folder, links port names to devices inside it, and removes
// it all when the test ends. The program sees it through the XDG_CONFIG_HOME entry from env(),
// passed to run_quennet for that child only. The expected remainder comes from calling the OS
// layer in the test's own process.
class PortsFolder {
 public:
  PortsFolder() {
    // mkdtemp writes the unique name over the X's, so this must be a writable array.
    char name[] = "/tmp/quennet-ports-test-XXXXXX";
    root_ = ::mkdtemp(name);
    fs::create_directories(root_ / "quennet" / "ports");
  }
  ~PortsFolder() { fs::remove_all(root_); }
  void link(const std::string& name, const std::string& device) const {
    fs::create_symlink(device, root_ / "quennet" / "ports" / name);
  }
  std::string env() const { return "XDG_CONFIG_HOME=" + root_.string(); }

 private:
  fs::path root_;
};

TEST(Ports, ListsALinkedPortWithItsDeviceFirstThenTheMachinesOwn) {
  SimulatedReader reader(LinkKind::Pty);
  // Cuts the "serial:" prefix off the --reader name, leaving the bare device path a link can point
  // to.
  const std::string device = reader.name().substr(std::string("serial:").size());
  const PortsFolder folder;
  folder.link("com9", device);

  const ProgramRun json = run_quennet({"ports", "--json"}, Stdout::Pipe, {folder.env()});
  const ProgramRun text = run_quennet({"ports"}, Stdout::Pipe, {folder.env()});

  ASSERT_EQ(json.status, 0) << json.err;
  const nlohmann::json listing = nlohmann::json::parse(json.out);
  ASSERT_FALSE(listing["ports"].empty());
  EXPECT_EQ(listing["ports"][0]["name"], "COM9");
  EXPECT_EQ(listing["ports"][0]["device"], device);
  // The rest is the machine's own, as the OS layer lists it without the folder.
  const char* saved = std::getenv("XDG_CONFIG_HOME");
  ::setenv("XDG_CONFIG_HOME", "/nonexistent", 1);
  std::vector<os::PortFound> machine;
  os::list_serial_ports(machine);
  saved != nullptr ? ::setenv("XDG_CONFIG_HOME", saved, 1) : ::unsetenv("XDG_CONFIG_HOME");
  std::string expected = "COM9 " + device + "\n";
  // The linked COM9 takes the place of a machine port with the same number, so that one is not
  // expected twice.
  for (const os::PortFound& port : machine)
    if (port.number != 9) expected += "COM" + std::to_string(port.number) + " " + port.device + "\n";
  EXPECT_EQ(text.out, expected);
}

TEST(Ports, TakesNoReader) {
  // The status is that of a usage error, even though the reader's name is well formed.
  const ProgramRun run = run_quennet({"--reader", "tcp:127.0.0.1", "ports"});
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("ports: takes no reader"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace quennet::cli::test
