// The table of states against every way in that the C++ suites reach: per state of
// tests/data/entry_states.json and per entry point, the outcome expected, or why the cell
// cannot be built on these machines. The Python package and the Ansible modules hold their
// cells in tests/python and in the collection's tests (tests/fleet), over the same list.
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace quennet::states {

enum class Entry {
  Command,      // quennet, a single reader's command (version; settings get where a state needs steps)
  Raw,          // quennet raw
  SettingsSet,  // quennet settings set
  Doctor,       // quennet doctor
  Fleet,        // quennet fleet: one run over a reader in each of these states
  Dialog,       // Velmora's core on its test host: Connect, Read, Set
  WindowsExe,   // quennet.exe under wine
  WindowsDll,   // the DLL's C API under wine
};

enum class Link { Tcp, Serial };

// How the dialog ends a state: the link does not open ("Connect failed."); it opens and every
// step after it fails, each saying so in the log; it opens and the replies are taken (the
// dialog addresses 255, which any reader's reply answers).
enum class Dialog { ConnectFails = 0, StepsFail = 1, RepliesTaken = 2 };

struct Cell {
  std::string_view state;  // an id of entry_states.json
  Entry entry;
  Link link;
  // quennet: its exit status (a fleet cell: the status that reader alone would give); the DLL:
  // the library's result; the dialog: a Dialog.
  int expected;
  // Not empty: the cell cannot be built here, and why; `expected` is unused.
  std::string_view not_here = {};
};

const std::vector<Cell>& cells();
// How GoogleTest names a cell in its messages.
void PrintTo(const Cell& cell, std::ostream* out);
std::string entry_name(Entry entry);
std::string cell_name(const Cell& cell);
// Whether this build runs the entry point's cells (the others are the other platform's).
bool runs_here(Entry entry);

}  // namespace quennet::states
