// The `quennet` program: argument parsing (CLI11), then one reader or a fleet.
#include "commands/command_table.h"
#include "discover/discover.h"
#include "exporter/exporter_command.h"
#include "failure/failure_table.h"
#include "fleet/fleet.h"
#include "input/inventory.h"
#include "input/inventory_file.h"
#include "input/typed_text.h"
#include "platform/platform.h"
#include "platform/ports.h"
#include "render/diagnosis_render.h"
#include "render/ports_render.h"
#include "render/report_render.h"
#include "render/shown_text.h"
#include "session/session.h"

#include <CLI/CLI.hpp>
#include <quennet/quennet_version.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <iostream>
#include <memory>
#include <optional>
#include <string_view>

namespace quennet::cli {
namespace {

constexpr const char* kDescription =
    "quennet - every command of an RFID tag reader from a shell, for one reader or a whole fleet";

constexpr const char* kFooter = R"(Readers:
  tcp:IP[:PORT]        IPv4 address, TCP port 100 unless given (names are never resolved)
  serial:PORT[@BAUD]   COMn or a device path, 115200 Bd unless given

Examples:
  quennet --reader tcp:192.0.2.10 version
  quennet --reader tcp:192.0.2.10:4001 --json settings get
  quennet --reader serial:/dev/ttyUSB0 --trace rf-power get
  quennet --reader tcp:192.0.2.10 settings set --gateway 192.0.2.1 --dest-port 5000
  quennet fleet --inventory readers.csv --jobs 32 settings set --dest-ip 192.0.2.20
  quennet fleet --inventory readers.csv --dry-run version
  quennet doctor --reader serial:/dev/ttyUSB0

)";

// The footer of --help: the readers, the examples, the exit statuses from the failure table.
std::string main_footer() {
  return std::string(kFooter) + exit_status_help() +
         "\n\nThe reason of every failure goes to standard error in words. See quennet(1).";
}

constexpr const char* kFleetFooter =
    "Inventory (CSV, # comments):\n"
    "  name,reader,addr,gateway,dest-port      <- optional header naming per-reader columns\n"
    "  door-1,tcp:192.0.2.10,255,192.0.2.1,5000\n"
    "  \"Dock 1, north\",serial:COM3@115200,,,\n\n"
    "RFC 4180 CSV as spreadsheets save it (a byte-order mark, CR LF, quoted cells with \"\").\n"
    "Settings cells are for `settings set`; other commands ignore them (one notice says so).\n"
    "The option given for the run (--gateway ...) wins over a reader's cell, as Ansible's -e\n"
    "wins over a host variable; an empty cell gives nothing. When both are given, a warning\n"
    "names the options that replaced cells.\n\n"
    "One line (or JSON object) per reader as each finishes, then a summary; a progress line\n"
    "when standard output is a terminal. Exit status 0 when every reader succeeded, else 1;\n"
    "doctor: 7 when every reader answered and some have findings (counted apart in the summary).\n\n"
    "Example:\n  quennet fleet --inventory readers.csv --jobs 64 settings get";

struct GlobalOptions {
  std::string reader;
  std::string addr = "255";
  bool json = false;
  bool trace = false;
  bool dry_run = false;
  std::string inventory;
  std::string jobs = "8";
};

// A subcommand gets its --help when the parser enters it. CLI11 gives each subcommand a copy
// of its parent's help flag as the subcommand is made, and that copy was most of what
// declaring one cost; so the parent has none while its subcommands are made, and each gets its
// own when the command line reaches it.
void give_help_flag(CLI::App& app) { app.set_help_flag("-h,--help", "Print this help message and exit"); }

// The leaves of one command tree and what they collect.
struct Leaf {
  const CommandSpec* spec = nullptr;
  CLI::App* app = nullptr;
  std::vector<std::vector<std::string>> positionals;
  std::map<std::string, CLI::Option*> settings_options;
  std::map<std::string, std::string> settings_text;
};

// The command tree is declared level by level as the parser enters it: a level names its
// commands and groups with their help, a group declares its commands when the command line
// enters the group, and a command its arguments when the command line names it. Building and
// tearing down the whole table was most of what the program's start cost beyond the C++
// runtime; `quennet version` now builds one command's options.
class CommandTree {
 public:
  CommandTree(std::string example_prefix, CommandArgs& args)
      : example_prefix_(std::move(example_prefix)), args_(args) {}

  // Names the table's commands and groups under `parent`.
  void declare_level(CLI::App& parent) {
    std::vector<std::string> groups;
    for (const CommandSpec& spec : command_table()) {
      const std::string_view group = group_name(spec);
      if (group.empty()) {
        declare_leaf(parent, spec);
      } else if (std::find(groups.begin(), groups.end(), group) == groups.end()) {
        groups.emplace_back(group);
        declare_group(parent, std::string(group));
      }
    }
  }

  std::deque<Leaf>& leaves() { return leaves_; }

 private:
  static std::string_view group_name(const CommandSpec& spec) {
    const std::size_t space = spec.path.find(' ');
    return space == std::string_view::npos ? std::string_view() : spec.path.substr(0, space);
  }

  std::string example_of(const CommandSpec& spec) const {
    return "  " + example_prefix_ + " " + std::string(spec.path) +
           (spec.example.empty() ? "" : " " + std::string(spec.example));
  }

  // A group lists its commands in its description and their examples in its footer.
  void declare_group(CLI::App& parent, const std::string& name) {
    std::string listed;
    std::string examples = "Examples:";
    for (const CommandSpec& spec : command_table()) {
      if (group_name(spec) != name) continue;
      listed += (listed.empty() ? "" : ", ") + std::string(spec.path.substr(name.size() + 1));
      examples += "\n" + example_of(spec);
    }
    CLI::App* group = parent.add_subcommand(name, listed);
    group->footer(examples);
    group->require_subcommand(1);
    group->fallthrough();
    group->preparse_callback([this, group, name](std::size_t) {
      for (const CommandSpec& spec : command_table())
        if (group_name(spec) == name) declare_leaf(*group, spec);
      give_help_flag(*group);
    });
  }

  void declare_leaf(CLI::App& home, const CommandSpec& spec) {
    Leaf& leaf = leaves_.emplace_back();
    leaf.spec = &spec;
    const std::string_view group = group_name(spec);
    leaf.app = home.add_subcommand(std::string(group.empty() ? spec.path : spec.path.substr(group.size() + 1)),
                                   std::string(spec.help));
    leaf.app->fallthrough();
    leaf.app->footer("Example:\n" + example_of(spec));
    leaf.app->preparse_callback([this, &leaf](std::size_t) {
      give_help_flag(*leaf.app);
      declare_arguments(leaf);
    });
  }

  void declare_arguments(Leaf& leaf) {
    const CommandSpec& spec = *leaf.spec;
    leaf.positionals.resize(spec.positionals.size());
    for (std::size_t at = 0; at < spec.positionals.size(); ++at) {
      const Positional& positional = spec.positionals[at];
      CLI::Option* option =
          leaf.app->add_option(positional.name, leaf.positionals[at], positional.help)->required()->type_name("");
      const bool variadic = positional.max_count < 0;
      option->expected(positional.min_count, variadic ? CLI::detail::expected_max_vector_size : positional.max_count);
      option->allow_extra_args(variadic);
    }
    if (spec.extras & extras::kAccess)
      leaf.app->add_option("--access", args_.access, "the four access bytes in hexadecimal")
          ->type_name("HEX")
          ->capture_default_str();
    if (spec.extras & extras::kCountZero)
      leaf.app->add_flag("--count-zero", args_.count_zero, "send the one-point form (count byte 0, one POINT)");
    if (spec.extras & extras::kExchanges)
      leaf.app->add_option("--exchanges", args_.exchanges, "how many version exchanges to time, 1..1000")
          ->type_name("N")
          ->capture_default_str();
    if (spec.extras & extras::kSettings)
      leaf.app->add_flag("--strict", args_.strict,
                         "refuse, sending nothing, when the settings check finds settings that cannot work");
    if (spec.extras & (extras::kSettings | extras::kNetworkBlock)) {
      const bool block_only = (spec.extras & extras::kNetworkBlock) != 0;
      for (const SettingsField& field : settings_fields()) {
        if (block_only && !field.in_network_block) continue;
        const std::string key(field.name);
        CLI::Option* option = leaf.app->add_option("--" + key, leaf.settings_text[key], "the new " + key)->type_name("VALUE");
        if (block_only) option->required();
        leaf.settings_options[key] = option;
      }
    }
  }

  std::string example_prefix_;
  CommandArgs& args_;
  // A deque: the parser's callbacks hold references to its leaves while more are added.
  std::deque<Leaf> leaves_;
};

// The leaf that was parsed, its arguments gathered into `args`.
const CommandSpec* chosen_command(std::deque<Leaf>& leaves, CommandArgs& args) {
  for (Leaf& leaf : leaves) {
    if (!leaf.app->parsed()) continue;
    for (const auto& words : leaf.positionals) args.words.insert(args.words.end(), words.begin(), words.end());
    for (const auto& [key, option] : leaf.settings_options)
      if (option->count() > 0) args.settings[key] = leaf.settings_text[key];
    return leaf.spec;
  }
  return nullptr;
}

// How the run opens its links: the session chooses each link's mode from this.
SessionOptions session_options(const GlobalOptions& options, bool one_reader) {
  return SessionOptions{options.trace, options.dry_run, one_reader};
}

// The settings check on the values `settings set` was given, before anything is sent: each
// finding as a warning on standard error (`who` names the reader in a fleet); with --strict
// any finding refuses the command. Returns the findings for the JSON report. A dry run reads
// no reader, so this is its only check; otherwise it only lets --strict refuse early, and the
// check on each reader's settings as they would stand warns (write_settings).
Json checked_settings(const SettingsChange& change, bool strict, bool dry_run, const std::string& who) {
  if (!strict && !dry_run) return Json();
  const Json findings = settings_findings(change);
  std::cerr << findings_lines(findings, shown_text(who), strict);
  if (strict && !findings.empty())
    throw UsageError(who + "settings set --strict: the settings above cannot work on the reader's network");
  return findings.empty() ? Json() : findings;
}

int run_single(const GlobalOptions& options, const CommandSpec& command, const Runner& runner, ReaderJob job) {
  const ReaderReport report = Session(session_options(options, true)).run(job, command, runner);
  if (options.json) {
    std::cout << json_text(report_json(report)) << '\n';
  } else {
    std::cout << shown_text(report_text_block(report), true);
  }
  std::cout.flush();
  std::cerr << shown_text(check_findings_text(report, ""), true);
  if (report.failure != Failure::None) std::cerr << "quennet: " << shown_text(failure_text(report)) << '\n';
  return exit_status_of(report.failure);
}

// The settings given both by an option and by some readers' cells, in the table's order.
std::vector<std::string_view> given_twice(const SettingsChange& options_change,
                                          const std::vector<InventoryEntry>& entries) {
  std::vector<std::string_view> twice;
  for (std::string_view field : options_change.given())
    if (std::any_of(entries.begin(), entries.end(), [field](const InventoryEntry& entry) {
          const std::vector<std::string_view> cells = entry.settings.given();
          return std::find(cells.begin(), cells.end(), field) != cells.end();
        }))
      twice.push_back(field);
  return twice;
}

// "--dest-ip, --dest-port" or "dest-ip, dest-port".
std::string listed(const std::vector<std::string_view>& fields, std::string_view prefix) {
  std::string text;
  for (std::string_view field : fields) text += (text.empty() ? "" : ", ") + std::string(prefix) + std::string(field);
  return text;
}

// The option given for the run wins over a reader's cell, as Ansible's -e wins over a host
// variable; said once when both give a setting.
void warn_overridden(const SettingsChange& options_change, const std::vector<InventoryEntry>& entries) {
  const std::vector<std::string_view> twice = given_twice(options_change, entries);
  if (twice.empty()) return;
  std::cerr << "quennet: warning: the options given for the run replace the inventory's cells: " << listed(twice, "--")
            << " (an option wins over a cell)\n";
}

// Commands other than `settings set` run on the same file and leave its settings cells alone;
// one notice says so.
void note_ignored_cells(const std::vector<InventoryEntry>& entries, const CommandSpec& command) {
  std::vector<std::string_view> columns;
  for (const InventoryEntry& entry : entries)
    for (std::string_view field : entry.settings.given())
      if (std::find(columns.begin(), columns.end(), field) == columns.end()) columns.push_back(field);
  if (columns.empty()) return;
  std::vector<std::string_view> ordered;
  for (const SettingsField& field : settings_fields())
    if (std::find(columns.begin(), columns.end(), field.name) != columns.end()) ordered.push_back(field.name);
  std::cerr << "quennet: the inventory's settings cells (" << listed(ordered, "") << ") are for `settings set`; `"
            << command.path << "` ignores them\n";
}

// The fleet's readers; for `settings set` each reader's own change checked.
std::vector<ReaderJob> fleet_jobs(const std::vector<InventoryEntry>& entries, const CommandSpec& command,
                                  const CommandArgs& args, bool dry_run) {
  const bool settings_set = command.path == kSettingsSet;
  const SettingsChange options_change = settings_set ? settings_change_of(args) : SettingsChange{};
  if (settings_set) {
    warn_overridden(options_change, entries);
  } else {
    note_ignored_cells(entries, command);
  }
  std::vector<ReaderJob> readers;
  for (const InventoryEntry& entry : entries) {
    ReaderJob job{entry.name, entry.reader, entry.addr, SettingsChange{}, Json()};
    if (settings_set) {
      const std::string line = "inventory line " + std::to_string(entry.line);
      job.per_reader = settings_for_reader(entry.settings, options_change);
      if (job.per_reader.empty())
        throw UsageError(line + ": nothing to set for this reader (give --mac, --ip, ... or its columns)");
      job.warnings = checked_settings(job.per_reader, args.strict, dry_run, line + " (" + entry.name + "): ");
    }
    readers.push_back(std::move(job));
  }
  return readers;
}

int run_fleet_command(const GlobalOptions& options, const CommandSpec& command, const CommandArgs& args,
                      const Runner& runner, int default_addr) {
  const int jobs = static_cast<int>(parse_number(options.jobs, 1, kMaxJobs, "--jobs"));
  const std::vector<InventoryEntry> entries = parse_inventory(read_inventory(options.inventory), default_addr);
  const std::vector<ReaderJob> readers = fleet_jobs(entries, command, args, options.dry_run);
  platform::raise_descriptor_limit();
  FleetOptions fleet;
  fleet.jobs = jobs;
  fleet.json = options.json;
  fleet.progress = platform::stdout_is_terminal();
  if (options.dry_run) fleet.plan = prepare_plan(command);
  return run_fleet(readers, command, runner, Session(session_options(options, false)), fleet);
}

// ---- The parser ---------------------------------------------------------------------------

// The whole command line: the options every command shares, the command trees for one reader
// and for a fleet, and the two subcommands outside the table.
struct Program {
  GlobalOptions options;
  CommandArgs args;
  CommandTree single{std::string("quennet --reader tcp:192.0.2.10"), args};
  CommandTree in_fleet_tree{std::string("quennet fleet --inventory readers.csv"), args};
  CLI::App app{kDescription, "quennet"};
  CLI::App* ports = nullptr;
  CLI::App* fleet = nullptr;
  std::unique_ptr<discover::DiscoverCommand> discover;
  exporter::ExporterCommand exporter;
};

void setup_global_options(Program& program) {
  CLI::App& app = program.app;
  GlobalOptions& options = program.options;
  app.set_help_flag();  // given back once the subcommands are made
  app.footer(main_footer());
  app.require_subcommand(1);
  app.set_version_flag("--version", std::string("quennet ") + QUENNET_VERSION_STRING,
                       "print the program's version and exit");
  app.add_option("--reader", options.reader, "the reader: tcp:IP[:PORT] or serial:PORT[@BAUD]")->type_name("READER");
  app.add_option("--addr", options.addr, "the reader address byte (255 reaches any reader)")
      ->type_name("N")
      ->capture_default_str();
  app.add_flag("--json", options.json, "one JSON object per reader on standard output");
  app.add_flag("--trace", options.trace,
               "every frame sent and received, in hex, on standard error (on Windows a traced serial exchange "
               "waits up to 2000 ms for its reply, as a TCP one does)");
  app.add_flag("--dry-run", options.dry_run,
               "print the frames that would be sent and send nothing (values a command would read from "
               "the reader read as 0; settings set checks the values given only)");
}

void setup_ports(Program& program) {
  CLI::App* ports = program.app.add_subcommand("ports", "List the serial ports with the device behind each name");
  ports->fallthrough();
  ports->footer("The same listing as the field tool's port list.\n\nExample:\n  quennet ports");
  ports->preparse_callback([ports](std::size_t) { give_help_flag(*ports); });
  program.ports = ports;
}

void setup_fleet(Program& program) {
  CLI::App* fleet = program.app.add_subcommand("fleet", "Run one command on every reader of an inventory");
  fleet->require_subcommand(1);
  fleet->fallthrough();
  fleet->add_option("--inventory", program.options.inventory, "CSV file: name,reader[,addr][,settings columns]")
      ->type_name("FILE")
      ->required();
  fleet->add_option("--jobs", program.options.jobs, "readers at a time, 1.." + std::to_string(kMaxJobs))
      ->type_name("N")
      ->capture_default_str();
  fleet->footer(kFleetFooter);
  fleet->preparse_callback([&program, fleet](std::size_t) {
    program.in_fleet_tree.declare_level(*fleet);
    give_help_flag(*fleet);
  });
  program.fleet = fleet;
}

// Parses the command line; a status to exit with when it asked for help or was refused.
std::optional<int> parse(Program& program, int argc, char** argv) {
  CLI::App& app = program.app;
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& help) {
    return app.exit(help);
  } catch (const CLI::CallForAllHelp& help) {
    return app.exit(help);
  } catch (const CLI::CallForVersion& version) {
    return app.exit(version);
  } catch (const CLI::ParseError& error) {
    // A word that is no command leaves the parser asking for one: name the word instead.
    const std::vector<std::string> left = app.remaining();
    if (dynamic_cast<const CLI::RequiredError*>(&error) != nullptr && !left.empty()) {
      std::cerr << "quennet: \"" << shown_text(left.front()) << "\" is not a command or argument here\n"
                << "(quennet --help lists the commands and options)\n";
      return exit_status_of(Failure::Usage);
    }
    std::cerr << "quennet: " << shown_text(error.what(), true) << "\n(quennet --help lists the commands and options)\n";
    return exit_status_of(Failure::Usage);
  }
  return std::nullopt;
}

int run_ports(const GlobalOptions& options) {
  if (!options.reader.empty() || options.trace || options.dry_run)
    throw UsageError("ports: takes no reader, --trace or --dry-run");
  const Json listing = serial_ports();
  std::cout << (options.json ? json_text(listing) + "\n" : shown_text(serial_ports_text(listing), true));
  return exit_status_of(Failure::None);
}

// One reader: the command from the table, or the doctor's whole diagnosis.
int run_on_one_reader(const Program& program, const CommandSpec& command, const Runner& runner, int addr) {
  const GlobalOptions& options = program.options;
  if (options.reader.empty()) throw UsageError("--reader is required (tcp:IP[:PORT] or serial:PORT[@BAUD])");
  const ReaderName reader = parse_reader_name(options.reader);
  if (command.path == kDoctor) {
    if (options.dry_run) throw UsageError("doctor: --dry-run would send nothing to find a reader with");
    const Diagnosis diagnosis =
        Session(session_options(options, true)).diagnose(reader, addr, doctor_exchanges(program.args));
    std::cout << (options.json ? json_text(diagnosis_json(diagnosis)) + "\n"
                               : shown_text(diagnosis_text(diagnosis), true));
    return exit_status_of(diagnosis.failure);
  }
  ReaderJob job{"", reader, addr, {}, Json()};
  if (command.path == kSettingsSet) {
    const SettingsChange change = settings_change_of(program.args);
    if (change.empty())
      throw UsageError("settings set: nothing to set (give --mac, --ip, --mask, --gateway, --value16, --dest-ip "
                       "or --dest-port)");
    job.warnings = checked_settings(change, program.args.strict, options.dry_run, "");
    job.per_reader = change;
  }
  return run_single(options, command, runner, job);
}

int dispatch(Program& program) {
  const GlobalOptions& options = program.options;
  if (program.ports->parsed()) return run_ports(options);
  if (program.discover->chosen()) {
    const bool reader_options = !options.reader.empty() || options.trace || options.dry_run;
    return program.discover->run({options.json, options.addr, reader_options});
  }
  if (program.exporter.app->parsed()) return program.exporter.run();
  const bool in_fleet = program.fleet->parsed();
  CommandArgs& args = program.args;
  const CommandSpec* command = chosen_command(in_fleet ? program.in_fleet_tree.leaves() : program.single.leaves(), args);
  if (command == nullptr) throw UsageError("no command given");
  if (options.trace && options.dry_run) throw UsageError("--trace and --dry-run: choose one");
  const int addr = static_cast<int>(parse_number(options.addr, 0, 255, "--addr"));
  const Runner runner = command->prepare(args);
  if (options.dry_run && command->path == kSettingsSet)
    std::cerr << "quennet: dry run: no reader is read, so the settings check sees the values given only\n";
  if (!in_fleet) return run_on_one_reader(program, *command, runner, addr);
  if (!options.reader.empty()) throw UsageError("--reader: fleet takes its readers from --inventory");
  return run_fleet_command(options, *command, args, runner, addr);
}

int run(int argc, char** argv) {
  Program program;
  setup_global_options(program);
  program.single.declare_level(program.app);
  setup_ports(program);
  setup_fleet(program);
  program.discover = std::make_unique<discover::DiscoverCommand>(program.app);
  program.exporter = exporter::add_exporter_command(program.app);
  give_help_flag(program.app);
  if (const std::optional<int> refused = parse(program, argc, argv)) return *refused;
  try {
    return dispatch(program);
  } catch (const UsageError& error) {
    std::cerr << "quennet: " << shown_text(error.what(), true) << "\nNothing was sent.\n";
    return exit_status_of(Failure::Usage);
  }
}

}  // namespace
}  // namespace quennet::cli

namespace quennet::cli {
namespace {

// Whatever went to standard output reached it. A failed write (`quennet ... > /dev/full`, a
// pipe whose reader has gone) leaves stdio's error flag set; the last buffered bytes fail only
// when flushed, so this flushes first. A script must not take lost output for success.
bool output_written() {
  // std::cout shares stdout's buffer: its flush is the one that meets the error.
  errno = 0;
  std::cout.flush();
  const bool flushed = std::fflush(stdout) == 0;
  const int error = errno;
  if (flushed && !std::ferror(stdout) && std::cout.good()) return true;
  // The write that failed may have been an earlier one, whose errno is gone.
  std::cerr << "quennet: cannot write the output" << (error != 0 ? std::string(": ") + std::strerror(error) : "")
            << '\n';
  return false;
}

}  // namespace
}  // namespace quennet::cli

int main(int argc, char** argv) {
  using namespace quennet::cli;
  platform::prepare_process();
  int status = exit_status_of(Failure::Internal);
  try {
    status = run(argc, argv);
  } catch (const std::exception& error) {
    std::cerr << "quennet: internal error: " << shown_text(error.what(), true) << '\n';
  }
  if (!output_written()) return exit_status_of(Failure::OutputFailed);
  return status;
}
