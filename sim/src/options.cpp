// The quennet-sim program's options: one row per option, saying what follows it and how it
// lands in Options. Arguments are read left to right and the first bad one ends the program.
#include "options.h"

#include <quennet/sim/simulator.h>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <stdexcept>
#include <string_view>

namespace quennet::sim::program {

namespace {

// The help text is a fixed string, so these checks tie its numbers to the library's constants.
// Changing a constant stops the build until the text and the check are brought into line with it.
static_assert(kMaxTcpClients == 128, "--help and the manual page give the client cap as 128");
static_assert(kIdleClose.count() == 0, "--help and the manual page say that by default no idle client is closed");

// Printed word for word by --help. It repeats limits that are enforced further down, such as
// 0..254 for --address, so a change to a row below usually needs one here.
const std::string_view kHelp = R"(Usage: quennet-sim [OPTION]...
A simulated RFID reader answering command frames over TCP on 127.0.0.1 and/or a
pseudo-terminal.

  --tcp [PORT]           listen on 127.0.0.1:PORT (none or 0: the kernel picks one);
                         serves at most 128 clients at once: a newcomer beyond
                         them takes the place of the client idle longest, or is
                         closed at once while none is idle
  --idle-close DUR       close a TCP client that sends no whole frame (or takes
                         none of a reply) for DUR (default 0: never); a delayed
                         reply's wait does not count
  --readers N            N readers, each with its own memory, on N consecutive
                         ports from the --tcp PORT (none or 0: a free run of
                         ports), all served by one thread, each as --tcp
                         serves; not with --pty
  --hosts FIRST          with --readers: the readers listen on the loopback
                         addresses FIRST, FIRST+1, ... (within 127.0.0.0/8),
                         all on the one --tcp PORT (none or 0: one the kernel
                         picks), as readers on a LAN; reader i's MAC ends in
                         the last three bytes of its address
  --fault-every K        with --readers: the --fault rules apply to one reader
                         in K (the first, the (K+1)th, ...), the others answer
  --pty [LINK]           open a pseudo-terminal; with LINK, also make a symbolic
                         link there to its slave (removed on exit)
  --baud B               with --pty: answer only while the host has set the
                         line to B baud; at any other speed the command is
                         not understood and the host gets the bytes a reader
                         at the wrong speed sends: each byte b of the command
                         back as 0x80 | b >> 1, which never form a frame
  --address A            answer only frames to address A (0..254) or to 255,
                         with A in the reply's address byte (with --readers:
                         every reader); by default every frame is answered
                         with the address it came with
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
With --readers, trace lines start with the reader's port. A client is read no
faster than it takes its replies: one that sends and never reads is held back
by its connection's buffers.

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
  quennet-sim --tcp 4001 --readers 20 --hosts 127.0.3.1 --fault-every 4 --fault all:silent
  quennet-sim --pty /tmp/reader --baud 57600 --address 3
)";

// Never returns, which is why the callers may use an optional right after testing it, with no else
// branch.
[[noreturn]] void usage_error(const std::string& message) {
  std::cerr << "quennet-sim: " << message << "\nTry 'quennet-sim --help'.\n";
  std::exit(kUsageError);
}

// Reads an unsigned decimal number from 0 to max, or gives nothing. The whole text must be digits,
// so "12ms" and an empty string are both refused.
std::optional<unsigned long> to_number(const std::string& text, unsigned long max) {
  // std::stoul would accept leading spaces, a sign and trailing text, so these have to be ruled
  // out first. Leading zeros pass and are read as decimal.
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  try {
    const unsigned long value = std::stoul(text);
    if (value > max) return std::nullopt;
    return value;
  } catch (const std::exception&) {
    // Reached when the digits exceed what unsigned long can hold, as std::stoul then throws.
    return std::nullopt;
  }
}

// A dotted IPv4 address within 127.0.0.0/8, in host byte order.
std::optional<std::uint32_t> to_loopback_host(const std::string& text) {
  std::uint32_t host = 0;
  std::size_t start = 0;
  for (int part = 0; part < 4; ++part) {
    // The last part runs to the end of the text, so a fifth part leaves a dot inside it and is
    // refused, either as too long or by to_number().
    const std::size_t dot = part < 3 ? text.find('.', start) : text.size();
    // A missing dot is tested first, because npos is no position to measure from. An empty part
    // passes here and is refused by to_number().
    if (dot == std::string::npos || dot - start > 3) return std::nullopt;
    const auto number = to_number(text.substr(start, dot - start), 255);
    if (!number) return std::nullopt;
    host = host << 8 | static_cast<std::uint32_t>(*number);
    start = dot + 1;
  }
  if ((host >> 24) != 127) return std::nullopt;
  return host;
}

// What follows an option on the command line. An optional value is the next argument unless
// that is an option itself.
enum class Takes { kNothing, kOptionalValue, kValue };

// One row of the option table. parse() finds it by name, collects a value as takes says, and calls
// apply with the option's name, so that one function can serve several rows.
struct OptionKind {
  std::string_view name;
  Takes takes;
  // For a kValue row the value is always filled, so apply may dereference it; for kOptionalValue
  // it must be tested first.
  void (*apply)(Options& options, const std::string& name, const std::optional<std::string>& value);
};

// Serves both --readers and --fault-every, with the name choosing the field to set. Zero is
// refused for both: serve_fleet() takes a remainder by fault_every, and readers at 0 means that no
// fleet was asked for.
void set_count(Options& options, const std::string& name, const std::optional<std::string>& value) {
  const auto number = to_number(*value, 65535);
  if (!number || *number == 0) usage_error("bad count '" + *value + "' for " + name);
  (name == "--readers" ? options.readers : options.fault_every) = *number;
}

// Splits at the first dot and needs a number from 0 to 255 on each side. "1.2.3" fails because
// "2.3" is not all digits.
void set_version(Options& options, const std::string&, const std::optional<std::string>& value) {
  const std::string& text = *value;
  const auto dot = text.find('.');
  const auto major = to_number(text.substr(0, dot), 255);
  // Without a dot, the line above has taken the whole text as the major part. The test here keeps
  // npos + 1, which is 0, from reading that same text again as the minor part.
  const auto minor = dot == std::string::npos ? std::nullopt : to_number(text.substr(dot + 1), 255);
  if (!major || !minor) usage_error("bad version '" + text + "', expected MAJOR.MINOR");
  options.version = {static_cast<std::uint8_t>(*major), static_cast<std::uint8_t>(*minor)};
}

// Names are matched exactly, so the order of the rows carries no meaning. A row's action sees only
// the arguments read so far; rules that involve two options belong in check_combination().
const OptionKind kOptions[] = {
    {"--help", Takes::kNothing,
     [](Options&, const std::string&, const std::optional<std::string>&) {
       // Exits at once, so whatever comes after --help is not looked at, while a bad argument
       // before it has already ended the program.
       std::cout << kHelp;
       std::exit(EXIT_SUCCESS);
     }},
    {"--version", Takes::kNothing,
     [](Options&, const std::string&, const std::optional<std::string>&) {
       std::cout << "quennet-sim " << QUENNET_SIM_VERSION << '\n';
       std::exit(EXIT_SUCCESS);
     }},
    {"--tcp", Takes::kOptionalValue,
     [](Options& options, const std::string&, const std::optional<std::string>& value) {
       options.tcp = true;
       // The port keeps what it had, so --tcp 4001 followed by a bare --tcp still means 4001.
       if (!value) return;
       // 65535 is the highest TCP port, so the cast below loses nothing. 0 is allowed and leaves
       // the choice to the kernel.
       const auto number = to_number(*value, 65535);
       if (!number) usage_error("bad port '" + *value + "'");
       options.tcp_port = static_cast<std::uint16_t>(*number);
     }},
    {"--pty", Takes::kOptionalValue,
     [](Options& options, const std::string&, const std::optional<std::string>& value) {
       options.pty = true;
       // Without a value no link is asked for, and serve_one() passes on the path as it stands.
       if (value) options.pty_link = *value;
     }},
    {"--baud", Takes::kValue,
     [](Options& options, const std::string&, const std::optional<std::string>& value) {
       // The limit is the largest value a std::uint32_t holds, so the cast below keeps the number
       // intact.
       const auto number = to_number(*value, 0xFFFFFFFF);
       if (!number || *number == 0) usage_error("bad baud rate '" + *value + "'");
       options.baud = static_cast<std::uint32_t>(*number);
     }},
    {"--address", Takes::kValue,
     [](Options& options, const std::string&, const std::optional<std::string>& value) {
       // 255 is left out because a reader answers it beside its own address, as the help text
       // says.
       const auto number = to_number(*value, 254);
       if (!number) usage_error("bad address '" + *value + "', expected 0..254");
       options.address = static_cast<std::uint8_t>(*number);
     }},
    {"--readers", Takes::kValue, set_count},
    {"--fault-every", Takes::kValue, set_count},
    {"--empty-field", Takes::kNothing,
     [](Options& options, const std::string&, const std::optional<std::string>&) { options.empty_field = true; }},
    {"--trace", Takes::kNothing,
     [](Options& options, const std::string&, const std::optional<std::string>&) { options.trace = true; }},
    {"--fault", Takes::kValue,
     [](Options& options, const std::string&, const std::optional<std::string>& value) {
       // A malformed rule is reported by exception and becomes a usage error like any other. Rules
       // are kept in the order given, and main.cpp applies them in that order.
       try {
         options.faults.push_back(parse_fault_rule(*value));
       } catch (const std::invalid_argument& error) {
         usage_error(error.what());
       }
     }},
    {"--reader-version", Takes::kValue, set_version},
    {"--hosts", Takes::kValue,
     [](Options& options, const std::string&, const std::optional<std::string>& value) {
       // Checks the first address only. Whether the whole run of readers fits is known once
       // --readers has been read, so check_combination() tests that.
       const auto host = to_loopback_host(*value);
       if (!host) usage_error("bad address '" + *value + "' for --hosts, expected one of 127.0.0.0/8");
       options.first_host = *host;
     }},
    {"--idle-close", Takes::kValue,
     [](Options& options, const std::string&, const std::optional<std::string>& value) {
       const auto duration = parse_duration(*value);
       if (!duration) usage_error("bad duration '" + *value + "' for --idle-close, expected e.g. 500ms or 30s");
       options.idle_close = *duration;
     }},
};

// The options that only mean something beside others.
void check_combination(Options& options) {
  // These tests run after the last argument, so the options may come in any order.
  if (options.readers > 0 && options.pty) usage_error("--readers serves TCP only, not with --pty");
  // A value of 1 is let through without --readers, since it picks every reader and so changes
  // nothing.
  if (options.fault_every > 1 && options.readers == 0) usage_error("--fault-every needs --readers");
  if (options.first_host && options.readers == 0) usage_error("--hosts needs --readers");
  if (options.first_host && std::uint64_t{*options.first_host} + options.readers - 1 > 0x7FFFFFFFU)
    usage_error("--hosts: " + std::to_string(options.readers) + " addresses from there leave 127.0.0.0/8");
  if (options.baud && !options.pty) usage_error("--baud needs --pty");
  // Comes after the tests, so the default front end cannot hide a missing --pty from the --baud
  // check.
  if (!options.tcp && !options.pty) options.tcp = true;
}

}  // namespace

// Walks the arguments once, applying each option as it is met, so a later value replaces an
// earlier one, while --fault adds to its list. It returns only a complete and consistent set; a
// bad argument, --help and --version end the program from inside.
Options parse(int argc, char** argv) {
  Options options;
  // Starts at argv + 1 to leave out the program's own name.
  const std::vector<std::string> args(argv + 1, argv + argc);
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // The whole argument must equal the name, so "--tcp=4001" is an unknown option.
    const auto kind = std::find_if(std::begin(kOptions), std::end(kOptions), [&](const OptionKind& k) { return k.name == arg; });
    if (kind == std::end(kOptions)) usage_error("unknown option '" + arg + "'");
    std::optional<std::string> value;
    // Only a leading "--" marks an option: in "--tcp --trace" the port is left out, while in
    // "--tcp -5" the "-5" is taken as the port and then refused.
    const bool next_is_value = i + 1 < args.size() && !args[i + 1].starts_with("--");
    if (kind->takes == Takes::kValue) {
      // A required value is the next argument whatever it looks like, so the only failure here is
      // having none left.
      if (i + 1 >= args.size()) usage_error(arg + " needs a value");
      // Moves i past the value, so the loop does not read it again as an option.
      value = args[++i];
    } else if (kind->takes == Takes::kOptionalValue && next_is_value) {
      value = args[++i];
    }
    kind->apply(options, arg, value);
  }
  // Also fills in --tcp when no front end was named, so it has to run before the options are
  // returned.
  check_combination(options);
  return options;
}

}  // namespace quennet::sim::program
