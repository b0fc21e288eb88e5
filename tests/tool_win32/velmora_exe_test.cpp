// velmora.exe itself, the program a user starts, against the simulated reader on 127.0.0.1: this
// test starts it from beside itself, finds its dialog and drives it from outside by window
// messages (the ones Windows carries between processes), as the dialog's own suite does
// in-process: connect over TCP, read, set, close. What it proves beyond that suite is the
// program as built and linked: its start-up, its quennet.dll, and on 32-bit Windows its
// callbacks' calling conventions.
//
// Runs on a virtual screen (desktop-run). Every wait has a bound, and the program is ended
// when a check fails.
#include "control_table.h"

#include <quennet/quennet.h>
#include <quennet/sim/simulator.h>

#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace id = velmora::id;
namespace qs = quennet::sim;
using namespace std::chrono_literals;

std::wstring program_beside_this_one(const wchar_t* name) {
  wchar_t path[MAX_PATH] = L"";
  ::GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring folder(path);
  folder.erase(folder.find_last_of(L"\\/") + 1);
  return folder + name;
}

struct FoundDialog {
  DWORD process;
  HWND window;
};

BOOL CALLBACK find_dialog_of_process(HWND window, LPARAM found_address) {
  auto* found = reinterpret_cast<FoundDialog*>(found_address);
  DWORD owner = 0;
  ::GetWindowThreadProcessId(window, &owner);
  wchar_t window_class[32] = L"";
  ::GetClassNameW(window, window_class, 32);
  if (owner != found->process || !::IsWindowVisible(window) || std::wstring(window_class) != L"#32770") return TRUE;
  found->window = window;
  return FALSE;
}

// velmora.exe, running, with its dialog on the screen.
class VelmoraProgram : public testing::Test {
 protected:
  void SetUp() override {
    std::wstring command = L"\"" + program_beside_this_one(L"velmora.exe") + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    ASSERT_TRUE(::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                                 &process))
        << "velmora.exe does not start (error " << ::GetLastError() << ")";
    FoundDialog found{process.dwProcessId, nullptr};
    for (auto waited = 0ms; found.window == nullptr && waited < 60s; waited += 100ms) {
      DWORD code = 0;
      ::GetExitCodeProcess(process.hProcess, &code);
      ASSERT_EQ(code, STILL_ACTIVE) << "velmora.exe ended at start with " << code;
      std::this_thread::sleep_for(100ms);
      ::EnumWindows(find_dialog_of_process, reinterpret_cast<LPARAM>(&found));
    }
    ASSERT_NE(found.window, nullptr) << "velmora.exe showed no dialog within 60 s";
    dialog = found.window;
  }

  void TearDown() override {
    if (process.hProcess == nullptr) return;
    if (::WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT) ::TerminateProcess(process.hProcess, 99);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
  }

  HWND item(int control) const { return ::GetDlgItem(dialog, control); }

  // A message to one of its controls; the reply is waited for, with a bound (a click may wait
  // out a link's time-out inside the program).
  LRESULT send(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    DWORD_PTR result = 0;
    EXPECT_NE(::SendMessageTimeoutW(window, message, wparam, lparam, SMTO_NORMAL, 30000, &result), 0)
        << "no reply within 30 s to message " << message;
    return static_cast<LRESULT>(result);
  }
  void click(int control) { send(item(control), BM_CLICK, 0, 0); }
  void type_text(int control, const wchar_t* text) { send(item(control), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)); }

  std::wstring text_of(int control) {
    wchar_t text[256] = L"";
    send(item(control), WM_GETTEXT, 256, reinterpret_cast<LPARAM>(text));
    return text;
  }

  std::vector<std::wstring> log() {
    std::vector<std::wstring> lines;
    const LRESULT count = send(item(id::kLog), LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
      wchar_t line[256] = L"";
      send(item(id::kLog), LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(line));
      lines.push_back(line);
    }
    return lines;
  }

  PROCESS_INFORMATION process{};
  HWND dialog = nullptr;
};

TEST_F(VelmoraProgram, ReadsAndSetsTheSimulatedReaderOverTcpAndEndsWhenClosed) {
  qs::Simulator sim;
  const std::uint8_t mac[] = {0x00, 0xE0, 0x4C, 0x55, 0x48, 0x0A};
  for (std::uint8_t i = 0; i < 6; ++i)
    sim.model().set_parameter(static_cast<std::uint8_t>(qs::parameter::kMac + i), mac[i]);
  const std::uint16_t port = sim.start_tcp();

  click(id::kLanRadio);
  send(item(id::kReaderAddress), IPM_SETADDRESS, 0, MAKEIPADDRESS(127, 0, 0, 1));
  type_text(id::kTcpPort, std::to_wstring(port).c_str());
  click(id::kConnect);
  EXPECT_EQ(text_of(id::kConnect), L"Disconnect");

  click(id::kRead);
  EXPECT_EQ(log(), (std::vector<std::wstring>{L"Connect Suc.", L"", L"Version V1.2", L"", L"Reading----------------------------",
                                              L"", L"Mac Read Suc.", L""}));
  EXPECT_EQ(text_of(id::kMac), L"00E04C55480A");

  type_text(id::kMac, L"021122334455");
  click(id::kSet);
  const auto memory = sim.model().parameters();
  EXPECT_EQ(std::vector<std::uint8_t>(memory.begin() + qs::parameter::kMac, memory.begin() + qs::parameter::kMac + 6),
            (std::vector<std::uint8_t>{0x02, 0x11, 0x22, 0x33, 0x44, 0x55}));

  ::PostMessageW(dialog, WM_CLOSE, 0, 0);
  ASSERT_EQ(::WaitForSingleObject(process.hProcess, 30000), WAIT_OBJECT_0) << "velmora.exe did not end within 30 s";
  DWORD code = 99;
  ::GetExitCodeProcess(process.hProcess, &code);
  EXPECT_EQ(code, 0u);
}

// The version Windows shows for velmora.exe (its properties, an installer's checks) is the
// project's, in numbers and in text.
TEST(VelmoraProgramFile, CarriesTheProjectsVersion) {
  const std::wstring path = program_beside_this_one(L"velmora.exe");
  DWORD ignored = 0;
  const DWORD size = ::GetFileVersionInfoSizeW(path.c_str(), &ignored);
  ASSERT_NE(size, 0u) << "velmora.exe has no version resource";
  std::vector<unsigned char> info(size);
  ASSERT_TRUE(::GetFileVersionInfoW(path.c_str(), 0, size, info.data()));

  void* found = nullptr;
  UINT length = 0;
  ASSERT_TRUE(::VerQueryValueW(info.data(), L"\\", &found, &length));
  const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(found);
  const DWORD major_minor = MAKELONG(QUENNET_VERSION_MINOR, QUENNET_VERSION_MAJOR);
  const DWORD patch_build = MAKELONG(0, QUENNET_VERSION_PATCH);
  EXPECT_EQ(fixed->dwFileVersionMS, major_minor);
  EXPECT_EQ(fixed->dwFileVersionLS, patch_build);
  EXPECT_EQ(fixed->dwProductVersionMS, major_minor);
  EXPECT_EQ(fixed->dwProductVersionLS, patch_build);

  for (const wchar_t* name : {L"FileVersion", L"ProductVersion"}) {
    const std::wstring key = std::wstring(L"\\StringFileInfo\\080404b0\\") + name;
    ASSERT_TRUE(::VerQueryValueW(info.data(), key.c_str(), &found, &length)) << "no string value";
    EXPECT_EQ(std::wstring(static_cast<const wchar_t*>(found)), L"" QUENNET_VERSION_STRING);
  }
}

}  // namespace
