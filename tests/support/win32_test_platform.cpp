// The tests' platform helpers on Windows: COM ports from the relay's pool, select and the
// serial driver's queue count, Winsock.
#include "test_platform.h"

#include <winsock2.h>
#include <windows.h>

#include <cstdlib>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

namespace quennet::testing_support {
namespace {

struct RelayedPort {
  std::string name;          // COMn
  std::uint16_t relay = 0;   // the relay's TCP port for it
  bool taken = false;
};

// QUENNET_TEST_SERIAL_PORTS: "COM10=40001,COM11=40002,...".
std::vector<RelayedPort> read_pool() {
  std::vector<RelayedPort> pool;
  const char* text = std::getenv("QUENNET_TEST_SERIAL_PORTS");
  std::istringstream entries(text != nullptr ? text : "");
  std::string entry;
  while (std::getline(entries, entry, ',')) {
    const auto equals = entry.find('=');
    if (equals == std::string::npos) continue;
    pool.push_back({entry.substr(0, equals), static_cast<std::uint16_t>(std::stoi(entry.substr(equals + 1))), false});
  }
  return pool;
}

std::mutex pool_mutex;
std::vector<RelayedPort>& pool() {
  static std::vector<RelayedPort> ports = read_pool();
  return ports;
}

}  // namespace

SerialSide::SerialSide(sim::Simulator& sim) {
  std::uint16_t relay = 0;
  {
    std::lock_guard lock(pool_mutex);
    for (std::size_t i = 0; i < pool().size() && slot_ < 0; ++i) {
      if (pool()[i].taken) continue;
      pool()[i].taken = true;
      slot_ = static_cast<int>(i);
      port_ = pool()[i].name;
      relay = pool()[i].relay;
    }
  }
  if (slot_ < 0)
    throw std::runtime_error("no free COM port: run the test through tests/windows/serial_relay.py");
  try {
    sim.start_serial_relay(relay);
  } catch (...) {
    std::lock_guard lock(pool_mutex);
    pool()[static_cast<std::size_t>(slot_)].taken = false;
    throw;
  }
}

SerialSide::~SerialSide() {
  std::lock_guard lock(pool_mutex);
  pool()[static_cast<std::size_t>(slot_)].taken = false;
}

bool wait_for_input(QuennetHandle handle, bool socket, std::chrono::milliseconds timeout) {
  if (socket) {
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(static_cast<SOCKET>(handle), &readable);
    timeval tv{static_cast<long>(timeout.count() / 1000), static_cast<long>(timeout.count() % 1000 * 1000)};
    return ::select(0, &readable, nullptr, nullptr, &tv) == 1;
  }
  // A synchronous port has no wait for input short of WaitCommEvent, which would block the
  // next ReadFile: ask the driver for its queue until bytes show.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  do {
    COMSTAT status{};
    DWORD errors = 0;
    if (::ClearCommError(reinterpret_cast<HANDLE>(handle), &errors, &status) && status.cbInQue > 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  } while (std::chrono::steady_clock::now() < deadline);
  return false;
}

// The port holds a Winsock reference of its own while it lives.
ClosedPort::ClosedPort() {
  WSADATA data{};
  ::WSAStartup(MAKEWORD(2, 2), &data);
  const SOCKET sock = ::socket(AF_INET, SOCK_STREAM, 0);
  socket_ = static_cast<std::intptr_t>(sock);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = ::htonl(INADDR_LOOPBACK);
  int size = sizeof address;
  ::bind(sock, reinterpret_cast<sockaddr*>(&address), size);
  ::getsockname(sock, reinterpret_cast<sockaddr*>(&address), &size);
  port_ = ::ntohs(address.sin_port);
}

ClosedPort::~ClosedPort() {
  ::closesocket(static_cast<SOCKET>(socket_));
  ::WSACleanup();
}

bool running_under_wine() {
  const HMODULE ntdll = ::GetModuleHandleA("ntdll.dll");
  return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

}  // namespace quennet::testing_support
