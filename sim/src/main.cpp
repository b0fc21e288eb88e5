// quennet-sim: the simulated reader as a program, for demos and for trying a host by hand.
#include <quennet/sim/reader_fleet.h>
#include <quennet/sim/simulator.h>

#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <optional>
#include <pthread.h>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace {

constexpr int kUsageError = 2;

static_assert(quennet::sim::kMaxTcpClients == 128, "--help and the manual page give the client cap as 128");

constexpr std::string_view kHelp = R"(Usage: quennet-sim [OPTION]...
A simulated RFID reader answering command frames over TCP on 127.0.0.1 and/or a
pseudo-terminal.

  --tcp [PORT]           listen on 127.0.0.1:PORT (none or 0: the kernel picks one);
                         serves at most 128 clients at once, closes more at once
  --readers N            N readers, each with its own memory, on N consecutive
                         ports from the --tcp PORT (none or 0: a free run of
                         ports), all served by one thread; not with --pty
  --fault-every K        with --readers: the --fault rules apply to one reader
                         in K (the first, the (K+1)th, ...), the others answer
  --pty [LINK]           open a pseudo-terminal; with LINK, also make a symbolic
                         link there to its slave (removed on exit)
  --empty-field          start with no tags in the field (by default three tags
                         are there: identification, tag records, tag read and
                         write find them)
  --trace                print every frame received (rx) and sent (tx) in hex
                         on standard error
  --fault RULE           inject a fault; repeatable (see below)
  --reader-version X.Y   firmware version the reader reports (default 1.2)
  --help                 print this text and exit
  --version              print the program's version and exit

Without --tcp or --pty, --tcp is assumed. Once running, prints one line per
front end (with --readers, per reader) on standard output, then serves until
SIGINT or SIGTERM:
  tcp 127.0.0.1:PORT
  pty /dev/pts/N
With --readers, trace lines start with the reader's port.

Fault RULE is TARGET:ITEM[,ITEM...], TARGET being `all` or a command code
(0x22 or 34). A fault for a code replaces the `all` fault for that code.
  silent            send no reply
  silent-after=K    answer the first K frames, then send nothing
  status=N          reply with status N and no data
  reply=HEX         send exactly these bytes as the reply: no checksum is
                    fixed, no address echoed; not with status or
                    bad-checksum, while delay, split, garbage, extra and
                    close still apply
  bad-checksum      reply with a corrupted checksum byte
  delay=DUR         wait DUR before replying
  split=N           send the reply in N pieces...
  gap=DUR           ...with DUR between them
  garbage=HEX       send these bytes before the reply (e.g. FF00)
  extra=HEX         send these bytes after the reply
  close             close the connection instead of replying
  close-after=K     send the first K bytes of the reply, then close
DUR is a number with an optional unit, ms (default) or s. Over the pty,
close and close-after send their bytes (if any) and then stay silent.
Examples:
  quennet-sim --tcp 4001 --fault 0x22:status=5
  quennet-sim --pty /tmp/reader --fault all:split=2,gap=50ms --trace
  quennet-sim --fault all:silent-after=3
  quennet-sim --fault 0x26:reply=0BFF06001E1E1E1E78
  quennet-sim --tcp 5000 --readers 1000 --fault-every 10 --fault all:silent
)";

struct Options {
  bool tcp = false;
  std::uint16_t tcp_port = 0;
  bool pty = false;
  std::string pty_link;
  bool trace = false;
  std::vector<quennet::sim::FaultRule> faults;
  quennet::sim::Version version;
  // 0: one reader behind the front ends above; otherwise this many TCP readers.
  std::size_t readers = 0;
  std::size_t fault_every = 1;
  bool empty_field = false;
};

[[noreturn]] void usage_error(const std::string& message) {
  std::cerr << "quennet-sim: " << message << "\nTry 'quennet-sim --help'.\n";
  std::exit(kUsageError);
}

std::optional<unsigned long> to_number(const std::string& text, unsigned long max) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  try {
    const unsigned long value = std::stoul(text);
    if (value > max) return std::nullopt;
    return value;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

Options parse(int argc, char** argv) {
  Options options;
  const std::vector<std::string> args(argv + 1, argv + argc);
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // An optional value is the next argument unless that is an option itself.
    const auto optional_value = [&]() -> std::optional<std::string> {
      if (i + 1 < args.size() && !args[i + 1].starts_with("--")) return args[++i];
      return std::nullopt;
    };
    const auto value = [&]() -> std::string {
      if (i + 1 >= args.size()) usage_error(arg + " needs a value");
      return args[++i];
    };
    if (arg == "--help") {
      std::cout << kHelp;
      std::exit(EXIT_SUCCESS);
    } else if (arg == "--version") {
      std::cout << "quennet-sim " << QUENNET_SIM_VERSION << '\n';
      std::exit(EXIT_SUCCESS);
    } else if (arg == "--tcp") {
      options.tcp = true;
      if (const auto port = optional_value()) {
        const auto number = to_number(*port, 65535);
        if (!number) usage_error("bad port '" + *port + "'");
        options.tcp_port = static_cast<std::uint16_t>(*number);
      }
    } else if (arg == "--pty") {
      options.pty = true;
      if (const auto link = optional_value()) options.pty_link = *link;
    } else if (arg == "--readers" || arg == "--fault-every") {
      const std::string text = value();
      const auto number = to_number(text, 65535);
      if (!number || *number == 0) usage_error("bad count '" + text + "' for " + arg);
      (arg == "--readers" ? options.readers : options.fault_every) = *number;
    } else if (arg == "--empty-field") {
      options.empty_field = true;
    } else if (arg == "--trace") {
      options.trace = true;
    } else if (arg == "--fault") {
      try {
        options.faults.push_back(quennet::sim::parse_fault_rule(value()));
      } catch (const std::invalid_argument& error) {
        usage_error(error.what());
      }
    } else if (arg == "--reader-version") {
      const std::string text = value();
      const auto dot = text.find('.');
      const auto major = to_number(text.substr(0, dot), 255);
      const auto minor = dot == std::string::npos ? std::nullopt : to_number(text.substr(dot + 1), 255);
      if (!major || !minor) usage_error("bad version '" + text + "', expected MAJOR.MINOR");
      options.version = {static_cast<std::uint8_t>(*major), static_cast<std::uint8_t>(*minor)};
    } else {
      usage_error("unknown option '" + arg + "'");
    }
  }
  if (options.readers > 0 && options.pty) usage_error("--readers serves TCP only, not with --pty");
  if (options.fault_every > 1 && options.readers == 0) usage_error("--fault-every needs --readers");
  if (!options.tcp && !options.pty) options.tcp = true;
  return options;
}

// A front end that could not start, worded as "WHERE: reason" ("127.0.0.1:4001: address
// already in use").
class StartFailure : public std::runtime_error {
 public:
  StartFailure(const std::string& where, const std::system_error& error)
      : std::runtime_error(where + ": " + lowercase_first(error.code().message())) {}

 private:
  static std::string lowercase_first(std::string text) {
    if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    return text;
  }
};

std::string tcp_address(std::uint16_t port) {
  return port == 0 ? "127.0.0.1" : "127.0.0.1:" + std::to_string(port);
}

template <typename Reader>
void set_up(Reader& model, const Options& options) {
  model.set_version(options.version);
  if (options.empty_field) model.clear_tags();
}

void serve_one(const Options& options, sigset_t& signals) {
  quennet::sim::Simulator simulator;
  set_up(simulator.model(), options);
  simulator.set_trace(options.trace);
  for (const auto& rule : options.faults) simulator.set_fault(rule);
  // Every front end starts before anything is printed: a caller reading the lines never sees
  // one for a program that then fails.
  std::string lines;
  if (options.tcp) {
    try {
      lines += "tcp 127.0.0.1:" + std::to_string(simulator.start_tcp(options.tcp_port)) + '\n';
    } catch (const std::system_error& error) {
      throw StartFailure(tcp_address(options.tcp_port), error);
    }
  }
  if (options.pty) {
    try {
      lines += "pty " + simulator.start_pty(options.pty_link) + '\n';
    } catch (const std::system_error& error) {
      const bool link_failed = !options.pty_link.empty() && !std::string_view(error.what()).starts_with("openpty");
      throw StartFailure(link_failed ? options.pty_link : "pseudo-terminal", error);
    }
  }
  std::cout << lines << std::flush;
  int received = 0;
  sigwait(&signals, &received);
  simulator.stop();
}

void serve_fleet(const Options& options, sigset_t& signals) {
  quennet::sim::ReaderFleet fleet(options.readers);
  for (std::size_t i = 0; i < fleet.size(); ++i) {
    set_up(fleet.model(i), options);
    if (i % options.fault_every != 0) continue;
    for (const auto& rule : options.faults) fleet.set_fault(i, rule.command, rule.fault);
  }
  if (options.trace) {
    fleet.set_trace_sink([](std::string_view line) {
      std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
    });
  }
  std::uint16_t first = 0;
  try {
    first = fleet.start(options.tcp_port);
  } catch (const std::system_error& error) {
    // The fleet names the port that failed in front of the reason.
    std::string where = error.what();
    const std::string reason = ": " + error.code().message();
    if (where.ends_with(reason)) where.resize(where.size() - reason.size());
    throw StartFailure(where, error);
  }
  std::string lines;
  for (std::size_t i = 0; i < fleet.size(); ++i) lines += "tcp 127.0.0.1:" + std::to_string(first + i) + '\n';
  std::cout << lines << std::flush;
  int received = 0;
  sigwait(&signals, &received);
  fleet.stop();
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = parse(argc, argv);

  // Blocked before any thread starts, so every thread inherits the mask and sigwait() below
  // is the only place the signals land.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  try {
    if (options.readers > 0) {
      serve_fleet(options, signals);
    } else {
      serve_one(options, signals);
    }
  } catch (const std::exception& error) {
    // Also when no front end could start: nothing has gone to standard output.
    std::cerr << "quennet-sim: " << error.what() << '\n';
    return EXIT_FAILURE;
  }
  return EXIT_SUCCESS;
}
