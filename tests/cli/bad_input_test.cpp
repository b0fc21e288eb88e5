// Bad arguments and bad inventories: a message naming the argument (or the inventory's line
// and column), exit status 2, and nothing sent to a reader that is there and listening.
#include "program.h"

#include <gtest/gtest.h>


namespace quennet::cli::test {
namespace {

// In the arguments, READER stands for the listening reader and INVENTORY for a file holding
// `inventory` with READER replaced in it too.
struct BadInput {
  // Becomes the test's name in the two suites that pass a name generator, so it holds only letters
  // and digits and must be unique within its suite. The same label may return in another suite:
  // AddrOutOfRange stands under both Arguments and Inventories, and the suite prefix tells them
  // apart.
  const char* label;
  std::vector<std::string> args;
  // A fragment to be found somewhere in stderr, not the whole text, so wording around it can
  // change without touching the table.
  const char* message;
  // The default lets cases about arguments leave it out; the temporary file is then made all the
  // same, from an empty text. The pointer is not a copy, so text built at run time, such as
  // kLongLine, has to live as long as the table.
  const char* inventory = "";
};

// GoogleTest finds this by argument-dependent lookup and prints the label for a failing case in
// place of the struct's raw bytes.
void PrintTo(const BadInput& bad, std::ostream* out) { *out << bad.label; }

// Works on its own copy of the text and swaps every match, case-sensitively: the READER cell of an
// inventory changes while the header word "reader" stays. `word` must not be empty, since an empty
// word is found at every position and the loop would not end.
std::string replaced(std::string text, const std::string& word, const std::string& by) {
  // The search resumes after the inserted text, so a replacement that itself contains `word` is
  // not expanded again, which would go on for ever.
  for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + by.size()))
    text.replace(at, word.size(), by);
  return text;
}

// Holds no state of its own; it exists so that one test body can be instantiated with the
// Arguments, Inventories and Exporter tables.
class BadInputTable : public ::testing::TestWithParam<BadInput> {};

// Each case brings up a working reader, puts its name into the arguments and the inventory, runs
// the program once and checks all four sides of a refusal: status, message, stdout and the wire.
// Since the reader is really there, a refusal cannot be put down to a failed connection.
TEST_P(BadInputTable, IsRefusedByNameWithNothingSent) {
  const BadInput& bad = GetParam();
  // Comes first because its name goes into both the inventory and the arguments.
  SimulatedReader reader(LinkKind::Tcp);
  // Stays in scope until the end of the test, so the path in the arguments is good for the whole
  // run.
  const TempFile inventory(replaced(bad.inventory, "READER", reader.name()));
  std::vector<std::string> args;
  // READER is replaced before INVENTORY, so the path of the temporary file goes in last and is not
  // itself searched for READER.
  for (const std::string& arg : bad.args)
    args.push_back(replaced(replaced(arg, "READER", reader.name()), "INVENTORY", inventory.path()));

  const ProgramRun run = run_quennet(args);

  EXPECT_EQ(run.status, 2);
  // On a mismatch the whole of stderr is printed, which shows at once whether another check
  // refused the input first.
  EXPECT_NE(run.err.find(bad.message), std::string::npos) << run.err;
  EXPECT_EQ(run.out, "");
  // The wire is what tells a refusal made up front from one made after the first request had
  // already gone out.
  EXPECT_TRUE(reader.sim.received_frames().empty());
}

// The placeholder is still in here; the test body replaces it for each case, as every case has a
// file of its own.
const std::vector<std::string> kFleet = {"fleet", "--inventory", "INVENTORY"};

// Puts the common words in front of the command: fleet({"settings", "set"}) gives fleet
// --inventory INVENTORY settings set. Cases that need an option between the two, such as
// JobsOutOfRange, spell out the full list.
std::vector<std::string> fleet(std::vector<std::string> command) {
  command.insert(command.begin(), kFleet.begin(), kFleet.end());
  return command;
}

// Many values sit just past a limit: 65536 for a port, 256 for a byte, 108 hexadecimal digits for
// 54 bytes where 53 are allowed, three bytes of raw frame where four are needed, eleven digits of
// a MAC address. Keep the rest of such a case valid, or another check may answer first and the
// message will not match.
INSTANTIATE_TEST_SUITE_P(
    Arguments, BadInputTable,
    ::testing::Values(
        BadInput{"NoReader", {"version"}, "--reader is required"},
        BadInput{"NoCommand", {"--reader", "READER"}, "A subcommand is required"},
        BadInput{"UnknownCommand", {"--reader", "READER", "frobnicate"}, "\"frobnicate\" is not a command"},
        BadInput{"UnknownReaderKind", {"--reader", "udp:127.0.0.1", "version"}, "unknown reader kind \"udp\""},
        BadInput{"ReaderName", {"--reader", "tcp:localhost", "version"}, "\"localhost\" is not an IPv4 address"},
        BadInput{"ReaderNotIpv4", {"--reader", "tcp:127.0.0.256", "version"}, "is not an IPv4 address"},
        BadInput{"TcpPortOutOfRange", {"--reader", "tcp:127.0.0.1:65536", "version"}, "\"65536\" is out of range"},
        BadInput{"NoSerialPort", {"--reader", "serial:@9600", "version"}, "no serial port"},
        BadInput{"BaudNotANumber", {"--reader", "serial:/dev/ttyS0@fast", "version"}, "baud rate: \"fast\""},
        BadInput{"AddrOutOfRange", {"--reader", "READER", "--addr", "256", "version"}, "--addr: \"256\" is out of range"},
        BadInput{"ByteOutOfRange", {"--reader", "READER", "antenna", "set", "300"}, "ANTENNA: \"300\" is out of range"},
        BadInput{"NotANumber", {"--reader", "READER", "output", "set", "1", "on"}, "VALUE: \"on\" is not a number"},
        BadInput{"OddHex", {"--reader", "READER", "param", "set", "0", "ABC"}, "BYTES: \"ABC\" has an odd number"},
        BadInput{"NotHex", {"--reader", "READER", "tag", "write", "0", "XY"}, "DATA: \"XY\" is not hexadecimal"},
        BadInput{"TagWriteTooLong", {"--reader", "READER", "tag", "write", "0", std::string(108, 'A')},
                 "DATA: at most 53 bytes"},
        BadInput{"AccessBytes", {"--reader", "READER", "tag", "read", "--access", "0011", "0", "1"},
                 "--access: \"0011\" is not 4 bytes"},
        BadInput{"RawTooShort", {"--reader", "READER", "raw", "0AFF02"}, "FRAME: give 4 to 257 bytes"},
        BadInput{"MacLength", {"--reader", "READER", "settings", "set", "--mac", "00E04C55480"},
                 "--mac: \"00E04C55480\" is not a MAC address (12 hexadecimal digits"},
        BadInput{"MacMixedSeparators", {"--reader", "READER", "settings", "set", "--mac", "00:E0-4C:55:48:00"},
                 "--mac: \"00:E0-4C:55:48:00\" mixes separators"},
        BadInput{"MacNotHex", {"--reader", "READER", "settings", "set", "--mac", "00E04C55480G"},
                 "is not a MAC address"},
        BadInput{"PortOutOfRange", {"--reader", "READER", "settings", "set", "--dest-port", "65536"},
                 "--dest-port: \"65536\" is out of range (0..65535)"},
        BadInput{"NegativePort", {"--reader", "READER", "settings", "set", "--dest-port", "-1"},
                 "--dest-port: \"-1\" is not a number"},
        BadInput{"GatewayNotIpv4", {"--reader", "READER", "settings", "set", "--gateway", "192.168.1"},
                 "--gateway: \"192.168.1\" is not an IPv4 address"},
        BadInput{"NothingToSet", {"--reader", "READER", "settings", "set"}, "nothing to set"},
        BadInput{"NetworkSetIncomplete", {"--reader", "READER", "network", "set", "--ip", "192.0.2.10"},
                 "--mask is required"},
        BadInput{"CountZeroWithTwoPoints", {"--reader", "READER", "frequencies", "set", "--count-zero", "1", "2"},
                 "--count-zero: give exactly one POINT"},
        BadInput{"TraceAndDryRun", {"--reader", "READER", "--trace", "--dry-run", "version"}, "choose one"}),
    [](const auto& suite_param) { return std::string(suite_param.param.label); });

// Past the line-length limit, on the inventory's second line.
const std::string kLongLine = "a,READER\nb,READER," + std::string(std::size_t{65} << 10, '1') + "\n";

INSTANTIATE_TEST_SUITE_P(
    Inventories, BadInputTable,
    ::testing::Values(
        BadInput{"Unreadable", {"fleet", "--inventory", "/nonexistent/readers.csv", "version"}, "cannot read"},
        BadInput{"Directory", {"fleet", "--inventory", ".", "version"}, "--inventory: \".\" is a directory"},
        BadInput{"Endless", {"fleet", "--inventory", "/dev/zero", "version"}, "is larger than 16 MiB"},
        BadInput{"LongLine", fleet({"version"}), "line 2 is longer than 64 KiB", kLongLine.c_str()},
        BadInput{"Empty", fleet({"version"}), "no readers in it", "# nothing here\n\n"},
        BadInput{"MissingReaderColumn", fleet({"version"}), "line 2, column 2 (reader): missing column",
                 "a,READER\nb\n"},
        BadInput{"MissingHeaderColumn", fleet({"settings", "set"}), "line 2, column 4 (dest-port): missing column",
                 "name,reader,addr,dest-port\na,READER,255\n"},
        BadInput{"DuplicateName", fleet({"version"}), "line 3, column 1 (name): duplicate name \"a\" (first on line 1)",
                 "a,READER\nb,READER\na,READER\n"},
        BadInput{"EmptyName", fleet({"version"}), "line 1, column 1 (name): empty name", ",READER\n"},
        BadInput{"UnknownKind", fleet({"version"}), "line 2, column 2 (reader): reader \"udp:1.2.3.4\": unknown reader kind",
                 "a,READER\nb,udp:1.2.3.4\n"},
        BadInput{"BadAddress", fleet({"version"}), "line 1, column 2 (reader): reader \"tcp:1.2.3\"",
                 "a,tcp:1.2.3\n"},
        BadInput{"AddrOutOfRange", fleet({"version"}), "line 1, column 3 (addr): reader address: \"300\" is out of range",
                 "a,READER,300\n"},
        BadInput{"TooManyCells", fleet({"version"}), "line 1, column 4", "a,READER,255,extra\n"},
        BadInput{"UnknownHeader", fleet({"version"}), "line 1, column 3 (colour): unknown column",
                 "name,reader,colour\n"},
        BadInput{"QuoteNeverEnds", fleet({"version"}), "line 2, column 1 (name): the quoted cell never ends",
                 "a,READER\n\"b,READER\n"},
        BadInput{"QuoteInsideACell", fleet({"version"}), "line 1, column 1 (name): a quote inside an unquoted cell",
                 "a\"b,READER\n"},
        BadInput{"TextAfterTheQuote", fleet({"version"}), "line 3, column 2 (reader): text after the closing quote",
                 "\"a\nb\",READER\n\"c\",\"READER\"x\n"},
        BadInput{"HeaderNamedTwice", fleet({"version"}), "line 1, column 4 (ip): column named twice",
                 "name,reader,ip,ip\n"},
        BadInput{"BadMacCell", fleet({"settings", "set"}), "line 3, column 3 (mac): mac: \"0011\" is not a MAC address",
                 "name,reader,mac\na,READER,00E04C554800\nb,READER,0011\n"},
        BadInput{"PortCell", fleet({"settings", "set"}), "line 2, column 3 (dest-port): dest-port: \"70000\"",
                 "name,reader,dest-port\na,READER,70000\n"},
        BadInput{"NothingToSetForOne", fleet({"settings", "set"}), "line 3: nothing to set",
                 "name,reader,gateway\na,READER,192.0.2.1\nb,READER,\n"},
        BadInput{"JobsOutOfRange", {"fleet", "--inventory", "INVENTORY", "--jobs", "0", "version"},
                 "--jobs: \"0\" is out of range", "a,READER\n"},
        BadInput{"ReaderWithFleet", {"--reader", "READER", "fleet", "--inventory", "INVENTORY", "version"},
                 "--reader: fleet takes its readers from --inventory", "a,READER\n"}),
    [](const auto& suite_param) { return std::string(suite_param.param.label); });

}  // namespace
}  // namespace quennet::cli::test

namespace quennet::cli::test {
namespace {

// The exporter refuses before it listens, so these never serve.
const std::vector<std::string> kExporter = {"exporter", "--listen", "127.0.0.1:0", "--inventory", "INVENTORY"};

// Appends the options to a complete, valid command line, so that exporter({}) leaves the inventory
// as the one thing that can be refused.
std::vector<std::string> exporter(std::vector<std::string> options) {
  options.insert(options.begin(), kExporter.begin(), kExporter.end());
  return options;
}

// Without a name generator these tests are numbered in the order of the table, and the label shows
// only through PrintTo; inserting a case in the middle renumbers those after it.
INSTANTIATE_TEST_SUITE_P(
    Exporter, BadInputTable,
    ::testing::Values(
        BadInput{"NoInventory", {"exporter"}, "give --inventory FILE"},
        BadInput{"ListenName", {"exporter", "--listen", "localhost:9710", "--inventory", "INVENTORY"},
                 "--listen: \"localhost:9710\" is not ADDR:PORT", "r1,READER\n"},
        BadInput{"ListenPort", {"exporter", "--listen", "127.0.0.1:70000", "--inventory", "INVENTORY"},
                 "--listen's port: \"70000\" is out of range", "r1,READER\n"},
        BadInput{"Jobs", exporter({"--jobs", "0"}), "--jobs: \"0\" is out of range", "r1,READER\n"},
        BadInput{"Timeout", exporter({"--timeout", "0"}), "--timeout: \"0\" is out of range", "r1,READER\n"},
        BadInput{"InventoryCell", exporter({}), "inventory line 2, column 2 (reader)", "r1,READER\nr2,tcp:nope\n"},
        BadInput{"Unreadable", {"exporter", "--inventory", "/nonexistent/readers.csv"}, "cannot read"}));

}  // namespace
}  // namespace quennet::cli::test
