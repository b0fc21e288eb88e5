// Where the POSIX port list looks, as a value so that tests can point it at folders of their
// own. list_serial_ports() of os.h is list_serial_ports(PortPlaces::system(), list).
#pragma once

#include "os.h"

#include <filesystem>

namespace quennet::os::posix {

struct PortPlaces {
  std::filesystem::path user_folder;  // the user's port links; empty: none
  std::filesystem::path dev_dir;      // the kernel's device nodes
  std::filesystem::path sys_tty_dir;  // the kernel's tty classes (UART types)
  std::filesystem::path tty_drivers;  // the kernel's table of tty device numbers

  static PortPlaces system();
};

void list_serial_ports(const PortPlaces& places, std::vector<PortFound>& list);

}  // namespace quennet::os::posix
