// The quennet-sim program: what it prints, that it serves with its faults, and how it ends.
#include <quennet/sim/frame_codec.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "raw_client.h"

extern char** environ;

namespace quennet::sim::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

class Program {
 public:
  explicit Program(std::vector<std::string> args) {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    args.insert(args.begin(), QUENNET_SIM_PROGRAM);
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    const int error = posix_spawn(&pid_, QUENNET_SIM_PROGRAM, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    out_ = out[0];
    if (error != 0) throw std::runtime_error("posix_spawn");
  }

  ~Program() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    ::close(out_);
  }

  // One line of standard output; empty when the program closes it or `kWait` passes first.
  std::string read_line() {
    std::string line;
    char c = 0;
    pollfd wanted{out_, POLLIN, 0};
    while (::poll(&wanted, 1, static_cast<int>(kWait.count())) > 0 && ::read(out_, &c, 1) == 1) {
      if (c == '\n') return line;
      line += c;
    }
    return line;
  }

  int wait_exit() {
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  void signal(int number) { ::kill(pid_, number); }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
};

TEST(Program, ServesTcpWithItsFaultsUntilTerminated) {
  Program program({"--tcp", "--fault", "0x22:status=5", "--reader-version", "4.5"});
  const std::string line = program.read_line();
  const std::string prefix = "tcp 127.0.0.1:";
  ASSERT_EQ(line.rfind(prefix, 0), 0U) << line;
  RawClient client = RawClient::tcp(static_cast<std::uint16_t>(std::stoi(line.substr(prefix.size()))));
  EXPECT_EQ(client.exchange(encode_command(0xFF, 0x22)).value().bytes, encode_reply(0xFF, 5));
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
    EXPECT_EQ(ports[i], ports[0] + i);
    RawClient client = RawClient::tcp(ports[i]);
    // Readers 0 and 2 carry the fault; every field is empty.
    EXPECT_EQ(client.exchange(encode_command(0xFF, 0x22)).value().code(), i % 2 == 0 ? 5 : 0) << i;
    EXPECT_EQ(client.exchange(encode_command(0xFF, 0x92, Bytes{0, 0, 0, 0, 1})).value().code(), 5) << i;
  }
  program.signal(SIGTERM);
  EXPECT_EQ(program.wait_exit(), 0);
}

TEST(Program, ServesThePtyAndReportsItsPath) {
  Program program({"--pty", "--reader-version", "4.5"});
  const std::string line = program.read_line();
  ASSERT_EQ(line.rfind("pty /dev/", 0), 0U) << line;
  RawClient client = RawClient::pty(line.substr(4));
  EXPECT_EQ(client.exchange(encode_command(0xFF, 0x22)).value().bytes, encode_reply(0xFF, 0, Bytes{4, 5}));

  program.signal(SIGINT);
  EXPECT_EQ(program.wait_exit(), 0);
}

TEST(Program, RejectsBadArgumentsWithAUsageError) {
  const std::vector<std::vector<std::string>> bad = {
      {"--fault", "0x22:sometimes"}, {"--readers", "0"},         {"--readers", "2", "--pty"},
      {"--fault-every", "3"},        {"--readers", "many"},
  };
  for (const auto& args : bad) {
    Program program(args);
    EXPECT_EQ(program.read_line(), "") << args[0] << ' ' << args[1];
    EXPECT_EQ(program.wait_exit(), 2) << args[0] << ' ' << args[1];
  }
}

}  // namespace
}  // namespace quennet::sim::test
