// The serial ports the port list offers, as COM numbers. Where they come from is a PortLister:
// the machine's own (the library's OS layer, which numbers them as it maps COM names to
// devices), or a fake in the tests.
#pragma once

#include "os/os.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace velmora {

using PortFound = quennet::os::PortFound;

class PortLister {
 public:
  virtual ~PortLister() = default;
  // Appends every port found to `list`, in the order found; never fails.
  virtual void list(std::vector<PortFound>& list) const = 0;
};

// The ports of this machine.
std::shared_ptr<const PortLister> SystemPortLister();

// Empties `list` and appends every port `ports` finds; always true.
bool ProbeSerialPorts(std::vector<PortFound>& list, const PortLister& ports);

// "COM" and the number as a signed decimal: the port list's entry.
std::string PortEntryText(std::uint32_t number);

}  // namespace velmora
