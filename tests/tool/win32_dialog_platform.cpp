// The dialog tests on Windows: the port list has only what the test adds, the serial side is a
// COM port of the test's relay, and open handles are the process's handle count.
#include "dialog_fixture.h"

#include <windows.h>

namespace velmora::testing_support::platform {

std::shared_ptr<const PortLister> machine_ports(const quennet::os::posix::PortPlaces&) { return nullptr; }

std::string start_serial(quennet::sim::Simulator& sim, const fs::path&, TestPorts& ports,
                         std::unique_ptr<quennet::testing_support::SerialSide>& side) {
  side = std::make_unique<quennet::testing_support::SerialSide>(sim);
  const std::string& name = side->port();
  ports.also.push_back({static_cast<std::uint32_t>(std::stoul(name.substr(3))), name});
  return name;
}

void add_second_name(const std::string& serial_port, int number, const fs::path&, TestPorts& ports) {
  ports.also.push_back({static_cast<std::uint32_t>(number), serial_port});
}

void use_config_home(const fs::path&) {}

void restore_config_home() {}

std::size_t open_handles() {
  DWORD count = 0;
  ::GetProcessHandleCount(::GetCurrentProcess(), &count);
  return count;
}

}  // namespace velmora::testing_support::platform
