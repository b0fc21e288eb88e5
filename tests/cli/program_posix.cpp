// The program runner and temporary files on Linux; see program.h.
#include "program.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <stdexcept>

// Starts the program with posix_spawn, its standard output and error redirected to descriptors
// this process reads. One poll loop gathers both streams until they end or the time limit passes,
// and only then is the child waited for and its status worked out. Reading both at once matters: a
// child blocked on a full pipe that nobody empties would never finish. TempFile creates its file
// on construction and deletes it on destruction.
extern char** environ;

namespace quennet::cli::test {

ProgramRun run_quennet(const std::vector<std::string>& args, Stdout stdout_kind, const std::vector<std::string>& env,
                       std::chrono::seconds limit) {
  int out[2] = {-1, -1};
  int err[2] = {-1, -1};
  if (stdout_kind == Stdout::Terminal || stdout_kind == Stdout::NarrowTerminal) {
    winsize narrow{};
    narrow.ws_col = kNarrowColumns;
    narrow.ws_row = 24;
    // Without a size the new terminal reports zero columns, which is how its width stays unknown.
    if (::openpty(&out[0], &out[1], nullptr, nullptr, stdout_kind == Stdout::NarrowTerminal ? &narrow : nullptr) != 0)
      throw std::runtime_error("openpty");
  } else if (stdout_kind == Stdout::Full) {
    // Nothing to read: the read side is an empty pipe, closed at once below.
    if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    ::close(out[1]);
    out[1] = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    if (out[1] < 0) throw std::runtime_error("/dev/full");
  } else if (::pipe2(out, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe");
  }
  if (::pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The copies dup2 makes lack the close-on-exec flag, so they stay open in the program as
  // descriptors 1 and 2.
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
  std::vector<std::string> argv_text = args;
  argv_text.insert(argv_text.begin(), QUENNET_CLI_PROGRAM);
  // These pointers lead into the strings of argv_text, which must stay unchanged until the spawn.
  std::vector<char*> argv;
  for (std::string& arg : argv_text) argv.push_back(arg.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_text = env;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    // The name keeps its "=", so an added "PATH=x" replaces PATH but not a variable that merely
    // starts with those letters.
    const std::string name = text.substr(0, text.find('=') + 1);
    bool replaced = false;
    for (const std::string& added : env) replaced = replaced || added.rfind(name, 0) == 0;
    if (!replaced) env_text.push_back(text);
  }
  std::vector<char*> envp;
  for (std::string& entry : env_text) envp.push_back(entry.data());
  envp.push_back(nullptr);
  pid_t pid = -1;
  const int error = posix_spawn(&pid, QUENNET_CLI_PROGRAM, &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  ::close(err[1]);
  if (error != 0) throw std::runtime_error("posix_spawn");

  ProgramRun run;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* sinks[2] = {&run.out, &run.err};
  int open_count = 2;
  bool killed = false;
  // The write ends were closed in this process after the spawn; while one stayed open here, its
  // stream would never end.
  while (open_count > 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      ::kill(pid, SIGKILL);
      killed = true;
      break;
    }
    // A timeout or an interrupted poll goes back to the top, where the time left is worked out
    // afresh.
    if (::poll(fds, 2, static_cast<int>(left.count())) <= 0) continue;
    for (int at = 0; at < 2; ++at) {
      // A hang-up sets revents without being asked for, so a closed stream also reaches the read
      // below.
      if (fds[at].fd < 0 || fds[at].revents == 0) continue;
      char buffer[4096];
      const ssize_t got = ::read(fds[at].fd, buffer, sizeof buffer);
      if (got > 0) {
        sinks[at]->append(buffer, static_cast<std::size_t>(got));
      } else {
        // End of a pipe, or EIO on the terminal once the program has gone.
        ::close(fds[at].fd);
        // poll skips negative descriptors, so -1 retires this stream while the other goes on.
        fds[at].fd = -1;
        --open_count;
      }
    }
  }
  for (const pollfd& fd : fds)
    if (fd.fd >= 0) ::close(fd.fd);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // Death by a signal gives -1 as well, whether the signal came from the time limit or not.
  run.status = !killed && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

TempFile::TempFile(const std::string& text) {
  char name[] = "/tmp/quennet-cli-test-XXXXXX";
  const int fd = ::mkstemp(name);
  if (fd < 0) throw std::runtime_error("mkstemp");
  ::close(fd);
  path_ = name;
  // The unnamed stream is destroyed at the end of this statement, so the text is flushed before a
  // test uses the path.
  std::ofstream(path_) << text;
}

TempFile::~TempFile() { std::remove(path_.c_str()); }

}  // namespace quennet::cli::test
