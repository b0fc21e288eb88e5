// The quennet-sim program: what it prints, that it serves with its faults, how it ends, how it
// fails to start, and that its manual page lists its options.
#include <quennet/sim/frame_codec.h>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "raw_client.h"

// POSIX leaves this declaration to the program; it is used to hand the child the test's own
// environment.
extern char** environ;

namespace quennet::sim::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Runs the simulator as a child process with its standard output and error on pipes. A test reads
// the announced lines, sends a signal and takes the exit status; what the child wrote stays in the
// pipes and can still be read after it has ended.
class Program {
 public:
  explicit Program(std::vector<std::string> args) {
    int out[2];
    int err[2];
    // All four ends close on exec. The child keeps only the copies that dup2 makes as its
    // descriptors 1 and 2, since these do not inherit the flag.
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    args.insert(args.begin(), QUENNET_SIM_PROGRAM);
    std::vector<char*> argv;
    // argv points into the strings of args, so args must not change between here and the spawn.
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    const int error = posix_spawn(&pid_, QUENNET_SIM_PROGRAM, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    // With the parent's write ends closed only the child's are left, so reading reaches end of
    // file when it exits.
    out_ = out[0];
    err_ = err[0];
    if (error != 0) throw std::runtime_error("posix_spawn");
  }

  // Ends and reaps a child that a failed assertion left running. After wait_exit() pid_ is -1 and
  // there is nothing to kill.
  ~Program() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    ::close(out_);
    ::close(err_);
  }

  // One line of standard output; empty when the program closes it or `kWait` passes first.
  std::string read_line() {
    // Reading one byte at a time leaves everything after the newline in the pipe for the next
    // call. The time limit starts anew for each byte, and a line cut short is returned as far as
    // it came.
    std::string line;
    char c = 0;
    pollfd wanted{out_, POLLIN, 0};
    while (::poll(&wanted, 1, static_cast<int>(kWait.count())) > 0 && ::read(out_, &c, 1) == 1) {
      if (c == '\n') return line;
      line += c;
    }
    return line;
  }

  // What is left on standard output or standard error, up to their end (or `kWait`).
  std::string rest_of_output() { return rest_of(out_); }
  std::string rest_of_errors() { return rest_of(err_); }

  // Blocks until the child ends. Death by a signal gives -1, which no exit status equals, so a
  // test that expects 0 after SIGTERM also shows that the program handled the signal.
  int wait_exit() {
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // Call this only before wait_exit(): afterwards pid_ is -1, which kill() takes as every process
  // it may signal.
  void signal(int number) { ::kill(pid_, number); }

 private:
  static std::string rest_of(int fd) {
    std::string text;
    char buffer[4096];
    pollfd wanted{fd, POLLIN, 0};
    ssize_t got = 0;
    // At end of file poll() reports the pipe as ready and read() returns 0, so the loop ends
    // without waiting out the limit.
    while (::poll(&wanted, 1, static_cast<int>(kWait.count())) > 0 && (got = ::read(fd, buffer, sizeof buffer)) > 0)
      text.append(buffer, static_cast<std::size_t>(got));
    return text;
  }

  pid_t pid_ = -1;
  int out_ = -1;
  int err_ = -1;
};

// A port on 127.0.0.1 taken by a listener of the test's own for as long as this lives.
class TakenPort {
 public:
  // Port 0 lets the kernel choose a free port.
  explicit TakenPort(std::uint16_t port = 0) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    // getsockname() comes after bind(), since only then is the chosen port known.
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), size) != 0 || ::listen(fd_, 1) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
      ::close(fd_);
      throw std::runtime_error("cannot take a port on 127.0.0.1");
    }
    port_ = ntohs(address.sin_port);
  }
  ~TakenPort() { ::close(fd_); }
  // A copy would close the same descriptor a second time.
  TakenPort(const TakenPort&) = delete;
  TakenPort& operator=(const TakenPort&) = delete;

  std::uint16_t port() const { return port_; }
  std::string text() const { return std::to_string(port_); }

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
};

// A client of the front end that `line` announces: "tcp 127.0.0.1:PORT" or "pty PATH".
RawClient client_of(const std::string& line) {
  const std::string tcp = "tcp 127.0.0.1:";
  if (line.starts_with(tcp)) return RawClient::tcp(static_cast<std::uint16_t>(std::stoi(line.substr(tcp.size()))));
  if (line.starts_with("pty /dev/")) return RawClient::pty(line.substr(4));
  // The empty line of a program that ended or stayed silent lands here and fails the test.
  throw std::runtime_error("no front end announced: '" + line + "'");
}

TEST(Program, ServesTcpWithItsFaultsUntilTerminated) {
  Program program({"--tcp", "--fault", "0x22:status=5", "--reader-version", "4.5"});
  const std::string line = program.read_line();
  const std::string prefix = "tcp 127.0.0.1:";
  // rfind() from position 0 can match only at the start, so this checks the prefix.
  ASSERT_EQ(line.rfind(prefix, 0), 0U) << line;
  RawClient client = RawClient::tcp(static_cast<std::uint16_t>(std::stoi(line.substr(prefix.size()))));
  EXPECT_EQ(client.exchange(encode_command(0xFF, 0x22)).value().bytes, encode_reply(0xFF, 5));
  // The fault is tied to 0x22, so another command still succeeds.
  EXPECT_EQ(client.exchange(encode_command(0xFF, 0x3E)).value().bytes, encode_reply(0xFF, 0));

  program.signal(SIGTERM);
  EXPECT_EQ(program.wait_exit(), 0);
}

TEST(Program, ServesReadersOnConsecutivePortsWithFaultsOnOneInK) {
  Program program({"--readers", "4", "--fault-every", "2", "--fault", "0x22:status=5", "--empty-field"});
  std::vector<std::uint16_t> ports;
  const std::string prefix = "tcp 127.0.0.1:";
  for (int i = 0; i < 4; ++i) {
    const std::string line = program.read_line();
    ASSERT_EQ(line.rfind(prefix, 0), 0U) << line;
    ports.push_back(static_cast<std::uint16_t>(std::stoi(line.substr(prefix.size()))));
  }
  for (std::size_t i = 0; i < ports.size(); ++i) {
    // Reader i listens on the first port plus i, so the lines must also come in the order of the
    // readers.
    EXPECT_EQ(ports[i], ports[0] + i);
    RawClient client = RawClient::tcp(ports[i]);
    // Readers 0 and 2 carry the fault; every field is empty.
    EXPECT_EQ(client.exchange(encode_command(0xFF, 0x22)).value().code(), i % 2 == 0 ? 5 : 0) << i;
    EXPECT_EQ(client.exchange(encode_command(0xFF, 0x92, Bytes{0, 0, 0, 0, 1})).value().code(), 5) << i;
  }
  program.signal(SIGTERM);
  EXPECT_EQ(program.wait_exit(), 0);
}

TEST(Program, ServesReadersOnLoopbackAddressesAtOnePortWithMacsThatDiffer) {
  Program program({"--readers", "3", "--hosts", "127.0.12.1", "--fault-every", "2", "--fault", "0x22:status=5"});
  std::vector<std::string> lines;
  for (int i = 0; i < 3; ++i) lines.push_back(program.read_line());
  // The port comes from the first line and is then demanded of each line, which shows that the
  // three addresses share it.
  const std::string port = lines[0].substr(lines[0].rfind(':') + 1);
  for (std::uint32_t i = 0; i < 3; ++i) {
    ASSERT_EQ(lines[i], "tcp 127.0.12." + std::to_string(i + 1) + ":" + port);
    RawClient client = RawClient::tcp(static_cast<std::uint16_t>(std::stoi(port)), 0x7F000C01 + i);
    EXPECT_EQ(client.exchange(encode_command(0xFF, 0x22)).value().code(), i % 2 == 0 ? 5 : 0) << i;
    // The MAC's last three bytes are the address's.
    Bytes mac_tail;
    for (std::uint8_t at = 179; at < 182; ++at)
      mac_tail.push_back(client.exchange(encode_command(0xFF, 0x24, Bytes{at})).value().data()[0]);
    EXPECT_EQ(mac_tail, (Bytes{0, 12, static_cast<std::uint8_t>(i + 1)})) << i;
  }
  program.signal(SIGTERM);
  EXPECT_EQ(program.wait_exit(), 0);
}

TEST(Program, ServesThePtyAndReportsItsPath) {
  Program program({"--pty", "--reader-version", "4.5"});
  const std::string line = program.read_line();
  ASSERT_EQ(line.rfind("pty /dev/", 0), 0U) << line;
  // Drops the four characters "pty " and keeps the path.
  RawClient client = RawClient::pty(line.substr(4));
  EXPECT_EQ(client.exchange(encode_command(0xFF, 0x22)).value().bytes, encode_reply(0xFF, 0, Bytes{4, 5}));

  program.signal(SIGINT);
  EXPECT_EQ(program.wait_exit(), 0);
}

TEST(Program, RejectsBadArgumentsWithAUsageError) {
  struct Case {
    std::vector<std::string> args;
    std::string why;
  };
  const std::vector<Case> cases = {
      {{"--fault", "0x22:sometimes"}, "fault \"0x22:sometimes\": unknown item `sometimes`"},
      {{"--readers", "0"}, "bad count '0' for --readers"},
      {{"--readers", "2", "--pty"}, "--readers serves TCP only, not with --pty"},
      {{"--fault-every", "3"}, "--fault-every needs --readers"},
      {{"--readers", "many"}, "bad count 'many' for --readers"},
      {{"--tcp", "65536"}, "bad port '65536'"},
      {{"--reader-version", "1"}, "bad version '1', expected MAJOR.MINOR"},
      {{"--trace", "--fault"}, "--fault needs a value"},
      {{"--tcp", "--bogus"}, "unknown option '--bogus'"},
      {{"--address", "255"}, "bad address '255', expected 0..254"},
      {{"--address", "-1"}, "bad address '-1', expected 0..254"},
      {{"--pty", "--baud", "0"}, "bad baud rate '0'"},
      {{"--pty", "--baud", "fast"}, "bad baud rate 'fast'"},
      {{"--baud", "9600"}, "--baud needs --pty"},
      {{"--tcp", "--baud", "9600"}, "--baud needs --pty"},
      {{"--idle-close", "soon"}, "bad duration 'soon' for --idle-close, expected e.g. 500ms or 30s"},
      {{"--readers", "2", "--hosts", "10.0.0.1"}, "bad address '10.0.0.1' for --hosts, expected one of 127.0.0.0/8"},
      {{"--readers", "2", "--hosts", "127.0.1"}, "bad address '127.0.1' for --hosts, expected one of 127.0.0.0/8"},
      {{"--hosts", "127.0.0.2"}, "--hosts needs --readers"},
      {{"--readers", "2", "--hosts", "127.255.255.255"}, "--hosts: 2 addresses from there leave 127.0.0.0/8"},
  };
  for (const Case& c : cases) {
    Program program(c.args);
    // A bad argument must be found before any front end is announced. Status 2 sets usage errors
    // apart from failures to start, which end with 1.
    EXPECT_EQ(program.read_line(), "") << c.why;
    EXPECT_EQ(program.wait_exit(), 2) << c.why;
    EXPECT_EQ(program.rest_of_errors(), "quennet-sim: " + c.why + "\nTry 'quennet-sim --help'.\n");
  }
}

TEST(Program, ClosesAClientIdleForTheIdleTimeItIsGiven) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--tcp", "--idle-close", "200ms"}, {"--readers", "2", "--idle-close", "200ms"}}) {
    Program program(args);
    RawClient client = client_of(program.read_line());
    // One exchange shows that the connection works; after it the client sends nothing more, so the
    // idle time can run out.
    ASSERT_TRUE(client.exchange(encode_command(0xFF, 0x22))) << args[0];
    bool eof = false;
    EXPECT_TRUE(client.read_to_eof(eof).empty()) << args[0];
    // read_to_eof() returns nothing on a time-out as well, so it is eof that proves the close.
    EXPECT_TRUE(eof) << args[0];
    program.signal(SIGTERM);
    EXPECT_EQ(program.wait_exit(), 0) << args[0];
  }
}

TEST(Program, AnswersAsTheAddressItIsGivenOnly) {
  Program program({"--tcp", "--address", "3"});
  RawClient client = client_of(program.read_line());
  // A reply sent as address 4 would be read first below and would not match the expected one from
  // 3. A command to 0xFF reaches the reader whatever its address, and the reply carries the
  // reader's own.
  client.send(encode_command(4, 0x22));
  EXPECT_EQ(client.exchange(encode_command(0xFF, 0x22)).value().bytes, encode_reply(3, 0, Bytes{1, 2}));
  program.signal(SIGTERM);
  EXPECT_EQ(program.wait_exit(), 0);
}

TEST(Program, ThePtyAnswersAtItsBaudRateOnly) {
  Program program({"--pty", "--baud", "19200"});
  RawClient client = client_of(program.read_line());
  const Bytes version = encode_command(0xFF, 0x22);
  // The ASSERT_ macros return from the function they stand in, so the lambda must return void, and
  // a failure leaves the lambda but not the test.
  const auto set_speed = [&](speed_t speed) {
    termios settings{};
    ASSERT_EQ(::tcgetattr(client.fd(), &settings), 0);
    ASSERT_EQ(::cfsetspeed(&settings, speed), 0);
    ASSERT_EQ(::tcsetattr(client.fd(), TCSANOW, &settings), 0);
  };
  set_speed(B9600);
  client.send(version);
  // At the wrong speed as many bytes come back as were sent, but none is a reply header. Taking
  // them raw keeps them out of the client's parser and out of the way of the proper reply.
  const Bytes garbled = client.read_bytes(version.size());
  EXPECT_EQ(garbled.size(), version.size());
  EXPECT_EQ(std::count(garbled.begin(), garbled.end(), kReplyHeader), 0);
  set_speed(B19200);
  EXPECT_EQ(client.exchange(version).value().bytes, encode_reply(0xFF, 0, Bytes{1, 2}));
  program.signal(SIGTERM);
  EXPECT_EQ(program.wait_exit(), 0);
}

TEST(Program, AFrontEndThatCannotStartIsNamedAndNothingIsPrinted) {
  const TakenPort taken;
  const std::string in_use = "127.0.0.1:" + taken.text() + ": address already in use\n";
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  const std::vector<Case> cases = {
      {{"--tcp", taken.text()}, in_use},
      // The pty would start; the TCP port fails all the same, and no pty line is printed.
      {{"--tcp", taken.text(), "--pty"}, in_use},
      // The TCP front end starts, the pty's link cannot be made: no tcp line either.
      {{"--tcp", "--pty", "/nonexistent-quennet-dir/com9"},
       "/nonexistent-quennet-dir/com9: no such file or directory\n"},
      {{"--tcp", taken.text(), "--readers", "3"}, in_use},
  };
  for (const Case& c : cases) {
    Program program(c.args);
    const std::string context = c.args[0] + ' ' + c.args[1] + (c.args.size() > 2 ? ' ' + c.args[2] : "");
    // Waiting before reading works here because the short message fits into the pipe.
    EXPECT_EQ(program.wait_exit(), 1) << context;
    // Lines may appear only once every front end has started, even when one of a pair could run
    // alone.
    EXPECT_EQ(program.rest_of_output(), "") << context;
    EXPECT_EQ(program.rest_of_errors(), "quennet-sim: " + c.error) << context;
  }
}

TEST(Program, AFleetNamesThePortOfItsRunThatIsTaken) {
  // The run's second port is taken; its first must be free for the fleet to get that far.
  const TakenPort second;
  // A fleet of two takes its first port and the next: with 40001 taken, it is told to start at
  // 40000.
  const auto first = static_cast<std::uint16_t>(second.port() - 1);
  try {
    // The probe is destroyed at the end of the try block, which frees the port for the program.
    TakenPort probe(first);
  } catch (const std::runtime_error&) {
    GTEST_SKIP() << "port " << first << " is in use by someone else";
  }
  Program program({"--tcp", std::to_string(first), "--readers", "2"});
  EXPECT_EQ(program.wait_exit(), 1);
  EXPECT_EQ(program.rest_of_output(), "");
  EXPECT_EQ(program.rest_of_errors(), "quennet-sim: 127.0.0.1:" + second.text() + ": address already in use\n");
}

// Every option --help lists has its entry in the manual page, and the page lists no other.
TEST(Program, ManualPageListsEveryOptionOfTheHelp) {
  Program program({"--help"});
  // Read before waiting: a child that fills the pipe blocks until someone reads, and would not
  // exit.
  const std::string help = program.rest_of_output();
  ASSERT_EQ(program.wait_exit(), 0);
  std::set<std::string> from_help;
  // Matches a long option indented by exactly two spaces; text indented further does not count.
  const std::regex help_option(R"(^  (--[a-z][a-z-]*))");
  std::istringstream help_lines(help);
  for (std::string line; std::getline(help_lines, line);) {
    std::smatch match;
    if (std::regex_search(line, match, help_option)) from_help.insert(match[1]);
  }

  std::ifstream page(QUENNET_SIM_MANUAL);
  ASSERT_TRUE(page) << QUENNET_SIM_MANUAL;
  std::set<std::string> from_page;
  // An option's entry is the line after .TP in the OPTIONS section: .B \-\-name or .BI \-\-name ...
  const std::regex page_option(R"(^\.B[IR]? ((\\-){2}[a-z][a-z\\-]*))");
  bool in_options = false;
  bool after_tp = false;
  for (std::string line; std::getline(page, line);) {
    // Any heading other than OPTIONS ends the section.
    if (line.starts_with(".SH")) in_options = line == ".SH OPTIONS";
    std::smatch match;
    // The page writes \-\-fault\-every; with each \- turned into - the name compares equal to
    // --fault-every.
    if (in_options && after_tp && std::regex_search(line, match, page_option))
      from_page.insert(std::regex_replace(match[1].str(), std::regex(R"(\\-)"), "-"));
    // Set last, so that the check above learns whether the line before was .TP.
    after_tp = line == ".TP";
  }
  // Two empty sets would be equal too, so a help text in which the pattern finds nothing has to
  // fail here.
  EXPECT_FALSE(from_help.empty());
  EXPECT_EQ(from_page, from_help);
}

}  // namespace
}  // namespace quennet::sim::test
