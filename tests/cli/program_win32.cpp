// The program runner and temporary files on Windows; see program.h.
#include "program.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <thread>

namespace quennet::cli::test {
namespace {

// One argument as the C runtime's command line parser reads it back: quoted when it holds a
// blank or a quote, backslashes doubled where a quote follows them.
std::string quoted(const std::string& arg) {
  if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos) return arg;
  std::string text = "\"";
  std::size_t backslashes = 0;
  for (const char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    text.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
    backslashes = 0;
    text += c;
  }
  text.append(backslashes * 2, '\\');
  return text + "\"";
}

// This process's environment with `added` ("NAME=value") in place of variables of the same
// name, as an environment block.
std::string environment_with(const std::vector<std::string>& added) {
  std::string block;
  for (const std::string& entry : added) block += entry + '\0';
  char* const current = ::GetEnvironmentStringsA();
  for (const char* entry = current; *entry != '\0'; entry += std::strlen(entry) + 1) {
    const std::string text = entry;
    const std::string name = text.substr(0, text.find('=', 1) + 1);
    bool replaced = false;
    for (const std::string& entry_added : added) replaced = replaced || entry_added.rfind(name, 0) == 0;
    if (!replaced) block += text + '\0';
  }
  ::FreeEnvironmentStringsA(current);
  return block + '\0';
}

// A pipe whose write end the child inherits; this process reads the other end.
struct Pipe {
  HANDLE read = nullptr;
  HANDLE write = nullptr;
  Pipe() {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    if (!::CreatePipe(&read, &write, &inherit, 0)) throw std::runtime_error("CreatePipe");
    ::SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
  }
  ~Pipe() {
    if (read != nullptr) ::CloseHandle(read);
    if (write != nullptr) ::CloseHandle(write);
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;
};

// Reads `from` to its end, text line ends ("\r\n") read as "\n".
void drain(HANDLE from, std::string& into) {
  char buffer[4096];
  DWORD got = 0;
  while (::ReadFile(from, buffer, sizeof buffer, &got, nullptr) && got > 0) into.append(buffer, got);
  std::string text;
  for (std::size_t at = 0; at < into.size(); ++at)
    if (!(into[at] == '\r' && at + 1 < into.size() && into[at + 1] == '\n')) text += into[at];
  into = std::move(text);
}

}  // namespace

ProgramRun run_quennet(const std::vector<std::string>& args, Stdout stdout_kind, const std::vector<std::string>& env,
                       std::chrono::seconds limit) {
  if (stdout_kind != Stdout::Pipe) throw std::logic_error("standard output other than a pipe: Linux only");
  // A program named without a folder is looked for first in the folder of this one.
  std::string command_line = "quennet.exe";
  for (const std::string& arg : args) command_line += " " + quoted(arg);
  std::string environment = environment_with(env);

  Pipe out;
  Pipe err;
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = out.write;
  startup.hStdError = err.write;
  PROCESS_INFORMATION process{};
  if (!::CreateProcessA(nullptr, command_line.data(), nullptr, nullptr, TRUE, 0, environment.data(), nullptr,
                        &startup, &process))
    throw std::runtime_error("CreateProcess: " + command_line);
  ::CloseHandle(process.hThread);
  ::CloseHandle(out.write);
  ::CloseHandle(err.write);
  out.write = nullptr;
  err.write = nullptr;

  ProgramRun run;
  std::thread out_reader(drain, out.read, std::ref(run.out));
  std::thread err_reader(drain, err.read, std::ref(run.err));
  const bool ended = ::WaitForSingleObject(process.hProcess, static_cast<DWORD>(limit.count() * 1000)) == WAIT_OBJECT_0;
  if (!ended) ::TerminateProcess(process.hProcess, 1);
  out_reader.join();
  err_reader.join();
  DWORD code = 0;
  if (ended && ::GetExitCodeProcess(process.hProcess, &code)) run.status = static_cast<int>(code);
  ::CloseHandle(process.hProcess);
  return run;
}

TempFile::TempFile(const std::string& text) {
  char folder[MAX_PATH + 1];
  char name[MAX_PATH + 1];
  const DWORD size = ::GetTempPathA(sizeof folder, folder);
  if (size == 0 || size > MAX_PATH || ::GetTempFileNameA(folder, "qnt", 0, name) == 0)
    throw std::runtime_error("GetTempFileName");
  path_ = name;
  std::ofstream(path_, std::ios::binary) << text;
}

TempFile::~TempFile() { std::remove(path_.c_str()); }

}  // namespace quennet::cli::test
