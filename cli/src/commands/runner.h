// What a command runs on: one reader's open link, and the runner that a command's typed
// arguments give.
#pragma once

#include "commands/outcome.h"
#include "input/settings_fields.h"

#include <quennet/quennet.h>

#include <functional>

namespace quennet::cli {

// The open link a command runs on and the reader address its frames go to.
struct CommandTarget {
  QuennetHandle serial = 0;
  QuennetHandle socket = 0;
  int addr = 255;
  bool dry_run = false;  // replies are stand-ins: nothing read back is compared

  // One frame out and its reply in; the checksum is filled in and the reply's left to the caller.
  int exchange(unsigned char* frame, unsigned char* reply, int size) const {
    return serial != 0 ? Serial_SendAndRecv(serial, frame, reply, size)
                       : Socket_SendAndRecv(socket, frame, reply, size);
  }
};

// Runs the command on one reader. `per_reader` holds the inventory's values for that reader
// (settings set only; empty elsewhere).
using Runner = std::function<Outcome(const CommandTarget& target, const SettingsChange& per_reader)>;

}  // namespace quennet::cli
