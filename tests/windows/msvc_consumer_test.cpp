// Runs the Microsoft-style program (msvc_consumer.exe, beside this one) against the simulator:
// it must read the version the simulator was given, over TCP, and copy both records through
// the Microsoft-named operator= exports.
#include <gtest/gtest.h>
#include <quennet/sim/reader_model.h>
#include <quennet/sim/simulator.h>

#include <windows.h>

#include <string>

namespace {

// The folder of this program, with its trailing backslash.
std::string own_folder() {
  std::string path(MAX_PATH, '\0');
  const DWORD size = ::GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size()));
  path.resize(size);
  return path.substr(0, path.find_last_of("\\/") + 1);
}

// Runs `command_line` and returns its exit code; -1 when it could not start or did not end
// within a minute.
long run(std::string command_line) {
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!::CreateProcessA(nullptr, command_line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process))
    return -1;
  DWORD code = STILL_ACTIVE;
  if (::WaitForSingleObject(process.hProcess, 60000) == WAIT_OBJECT_0) ::GetExitCodeProcess(process.hProcess, &code);
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  return code == STILL_ACTIVE ? -1 : static_cast<long>(code);
}

TEST(MsvcConsumer, ReadsTheVersionOverTcpAndCopiesBothRecords) {
  quennet::sim::Simulator sim;
  sim.model().set_version({3, 7});
  const std::uint16_t port = sim.start_tcp();

  const std::string program = '"' + own_folder() + "msvc_consumer.exe\"";
  EXPECT_EQ(run(program + ' ' + std::to_string(port) + " 3 7"), 0);

  const auto frames = sim.received_frames();
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].at(3), quennet::sim::command::kVersion);
}

TEST(MsvcConsumer, FailsWhenTheVersionDiffers) {
  quennet::sim::Simulator sim;
  const std::uint16_t port = sim.start_tcp();
  EXPECT_EQ(run('"' + own_folder() + "msvc_consumer.exe\" " + std::to_string(port) + " 3 7"), 4);
}

}  // namespace
