#include "port_discovery.h"

namespace velmora {
namespace {

class MachinePorts final : public PortLister {
 public:
  void list(std::vector<PortFound>& list) const override { quennet::os::list_serial_ports(list); }
};

}  // namespace

std::shared_ptr<const PortLister> SystemPortLister() {
  static const auto machine = std::make_shared<const MachinePorts>();
  return machine;
}

bool ProbeSerialPorts(std::vector<PortFound>& list, const PortLister& ports) {
  list.clear();
  ports.list(list);
  return true;
}

// The list keeps numbers unsigned; an entry shows its number as a signed one.
std::string PortEntryText(std::uint32_t number) { return "COM" + std::to_string(static_cast<std::int32_t>(number)); }

}  // namespace velmora
