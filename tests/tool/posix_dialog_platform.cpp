// The dialog tests on Linux: the port list over the test's folders, the simulator's pty linked
// there as COM7, XDG_CONFIG_HOME and the process's open descriptors.
#include "dialog_fixture.h"

#include <cstdlib>

namespace velmora::testing_support::platform {

std::shared_ptr<const PortLister> machine_ports(const quennet::os::posix::PortPlaces& places) {
  return std::make_shared<PlacesPortLister>(places);
}

std::string start_serial(quennet::sim::Simulator& sim, const fs::path& com7_link, TestPorts&,
                         std::unique_ptr<quennet::testing_support::SerialSide>&) {
  sim.start_pty(com7_link.string());
  return "COM7";
}

void add_second_name(const std::string&, int number, const fs::path& ports_folder, TestPorts&) {
  fs::create_symlink(ports_folder / "com7", ports_folder / ("com" + std::to_string(number)));
}

void use_config_home(const fs::path& folder) { ::setenv("XDG_CONFIG_HOME", folder.c_str(), 1); }

void restore_config_home() { ::unsetenv("XDG_CONFIG_HOME"); }

std::size_t open_handles() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

}  // namespace velmora::testing_support::platform
