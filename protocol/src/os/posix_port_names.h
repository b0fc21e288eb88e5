// The POSIX port mapping's two sources, shared by the name resolution (posix_port_names.cpp)
// and the port list (posix_port_list.cpp), so that a listed number opens the listed device.
#pragma once

#include <cstddef>
#include <span>

namespace quennet::os::posix {

// The folder of the user's port links, ${XDG_CONFIG_HOME:-$HOME/.config}/quennet/ports (the
// first place the mapping looks). False when there is no home to put it in, or the path does
// not fit.
bool user_ports_folder(char* path, std::size_t path_size);

// The kernel's serial devices by number: COM `first_com` + k is `device_prefix` k, for k
// below kKernelFamilySize.
struct KernelPortFamily {
  int first_com;
  const char* device_prefix;
};
inline constexpr int kKernelFamilySize = 32;
std::span<const KernelPortFamily> kernel_port_families();

}  // namespace quennet::os::posix
