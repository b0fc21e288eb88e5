// Port listers for the dialog under test: the machine's own listing pointed at folders of the
// test, or a fixed list.
#pragma once

#include "os/posix_port_list.h"
#include "port_discovery.h"

#include <memory>
#include <utility>
#include <vector>

namespace velmora::testing_support {

// The POSIX listing over the given places instead of the machine's.
class PlacesPortLister final : public PortLister {
 public:
  explicit PlacesPortLister(quennet::os::posix::PortPlaces places) : places_(std::move(places)) {}
  void list(std::vector<PortFound>& list) const override { quennet::os::posix::list_serial_ports(places_, list); }

 private:
  quennet::os::posix::PortPlaces places_;
};

// Only the entries of one ports folder, none of the machine's devices.
inline std::shared_ptr<const PortLister> ports_folder_lister(const std::filesystem::path& folder) {
  return std::make_shared<PlacesPortLister>(
      quennet::os::posix::PortPlaces{folder, "/nonexistent-dev", "/nonexistent-sys", "/proc/tty/drivers"});
}

// The same list every time.
class FixedPortLister final : public PortLister {
 public:
  explicit FixedPortLister(std::vector<PortFound> ports) : ports_(std::move(ports)) {}
  void list(std::vector<PortFound>& list) const override { list.insert(list.end(), ports_.begin(), ports_.end()); }

 private:
  std::vector<PortFound> ports_;
};

}  // namespace velmora::testing_support
