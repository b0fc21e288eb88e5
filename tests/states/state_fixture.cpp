#include "state_fixture.h"

#include "test_platform.h"

#include <quennet/quennet.h>
#include <quennet/reader.hpp>

#include <stdexcept>
#include <system_error>

#if defined(_WIN32)
#include <winsock2.h>
#include <windows.h>

#include <chrono>
#else
#include "hostile_reader.h"
#include "line_peer.h"
#endif

namespace quennet::states {
namespace {

using namespace std::chrono_literals;

std::vector<std::uint8_t> noise(std::size_t size) {
  // No 0x0B among them: no reply can start in them.
  static constexpr std::uint8_t kNoise[] = {0x55, 0xAA, 0x00, 0xFF, 0x13, 0x7E, 0x0D, 0x42, 0x99, 0x01};
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = kNoise[i % sizeof kNoise];
  return bytes;
}

sim::Fault fault(std::string_view state, Link link) {
  sim::Fault f;
  if (state == "silent") f.silent = true;
  // Past the link's time-out (2 s over TCP, 650 ms over a serial port), inside the quiet
  // window that follows it.
  if (state == "late") f.delay = link == Link::Tcp ? 2500ms : 1000ms;
  // Reader 7 answers: version 9.9.
  if (state == "other_address") f.reply = std::vector<std::uint8_t>{0x0B, 0x07, 0x04, 0x00, 0x09, 0x09, 0xD8};
  if (state == "closed_mid_reply") f.close_after = 3;
  // Windows has no peer of its own to babble: the simulator's canned reply of noise, longer
  // than the library reads in its quiet window.
  if (state == "babbling") f.reply = noise(64 * 1024);
  return f;
}

#if defined(_WIN32)
// What is still on its way to a COM port when its cell ends (the rest of a babbling reader's
// noise, in the relay and its pty) is read off before the port goes back to the pool: the
// program of the cell gave up on the line at once, and the next cell's program would meet it.
void drain_port(const std::string& name) {
  std::error_code opened;
  const serial_link port = serial_link::open(name, 115200, opened);
  if (opened) return;
  const auto give_up = std::chrono::steady_clock::now() + 3s;
  while (std::chrono::steady_clock::now() < give_up &&
         testing_support::wait_for_input(port.native_handle(), false, 200ms))
    ::PurgeComm(reinterpret_cast<HANDLE>(port.native_handle()), PURGE_RXCLEAR);
}
#endif

}  // namespace

struct StateFixture::Parts {
  std::unique_ptr<sim::Simulator> sim;
  std::unique_ptr<testing_support::SerialSide> serial_side;
  std::optional<testing_support::ClosedPort> closed;
  serial_link holder;
#if defined(_WIN32)
  // A listener whose accept queue is full: connecting to it never completes.
  SOCKET listener = INVALID_SOCKET;
  std::vector<SOCKET> fillers;
  bool drain_serial = false;
#else
  std::unique_ptr<LinePeer> peer;
  std::unique_ptr<testing_support::HostileReader> hostile;
#endif

  ~Parts() {
    holder = serial_link();
#if defined(_WIN32)
    if (drain_serial && serial_side) drain_port(serial_side->port());
    for (SOCKET s : fillers) ::closesocket(s);
    if (listener != INVALID_SOCKET) {
      ::closesocket(listener);
      ::WSACleanup();
    }
#endif
  }

  // The simulator's serial side, or its TCP port.
  std::string start(Link link, std::uint16_t& tcp_port) {
    if (link == Link::Tcp) {
      tcp_port = sim->start_tcp();
      return {};
    }
    serial_side = std::make_unique<testing_support::SerialSide>(*sim);
    return serial_side->port();
  }
};

StateFixture::StateFixture(std::string_view state, Link link, unsigned replies_first)
    : parts_(std::make_unique<Parts>()), link_(link) {
  Parts& p = *parts_;
  p.sim = std::make_unique<sim::Simulator>();
#if defined(_WIN32)
  static_cast<void>(replies_first);
  if (state == "port_absent") {
    port_name_ = "COM200";
  } else if (state == "not_a_terminal") {
    port_name_ = "NUL";
  } else if (state == "tcp_refused") {
    p.closed.emplace();
    tcp_port_ = static_cast<std::uint16_t>(p.closed->port());
  } else if (state == "never_accepts") {
    WSADATA data{};
    ::WSAStartup(MAKEWORD(2, 2), &data);
    p.listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = ::htonl(INADDR_LOOPBACK);
    int size = sizeof address;
    ::bind(p.listener, reinterpret_cast<sockaddr*>(&address), size);
    ::listen(p.listener, 0);
    ::getsockname(p.listener, reinterpret_cast<sockaddr*>(&address), &size);
    tcp_port_ = ::ntohs(address.sin_port);
    for (int i = 0; i < 2; ++i) {
      const SOCKET filler = ::socket(AF_INET, SOCK_STREAM, 0);
      u_long nonblocking = 1;
      ::ioctlsocket(filler, FIONBIO, &nonblocking);
      ::connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address);
      p.fillers.push_back(filler);
    }
    // Until both have taken their places in the queue (the first) or in the handshake (the
    // second), a connection of the test could still slip in.
    fd_set connected;
    FD_ZERO(&connected);
    FD_SET(p.fillers[0], &connected);
    timeval limit{2, 0};
    ::select(0, nullptr, &connected, nullptr, &limit);
  } else {
    p.sim->set_fault(std::nullopt, fault(state, link));
    port_name_ = p.start(link, tcp_port_);
    p.drain_serial = state == "babbling";
  }
#else
  using testing_support::HostileReader;
  using testing_support::Misbehaviour;
  const auto side = link == Link::Tcp ? LinePeer::Side::Tcp : LinePeer::Side::Pty;
  if (state == "port_absent") {
    port_name_ = "/dev/quennet-states-no-such-port";
  } else if (state == "not_a_terminal") {
    port_name_ = "/dev/null";
  } else if (state == "port_busy") {
    port_name_ = p.start(Link::Serial, tcp_port_);
    std::error_code opened;
    p.holder = serial_link::open(port_name_, 115200, opened);
    if (opened) throw std::runtime_error("the holder could not open " + port_name_);
  } else if (state == "port_gone_before_request" || state == "port_gone_mid_reply") {
    const std::uint16_t sim_port = p.sim->start_tcp();
    const bool mid_reply = state == "port_gone_mid_reply";
    p.peer = std::make_unique<LinePeer>(side, mid_reply ? LinePeer::Act::GoneMidReply : LinePeer::Act::GoneAfterReplies,
                                        replies_first, sim_port);
    port_name_ = p.peer->device();
  } else if (state == "babbling") {
    p.peer = std::make_unique<LinePeer>(side, LinePeer::Act::Babble, 0, 0);
    port_name_ = p.peer->device();
    tcp_port_ = p.peer->port();
  } else if (state == "tcp_refused") {
    p.closed.emplace();
    tcp_port_ = static_cast<std::uint16_t>(p.closed->port());
  } else if (state == "never_accepts") {
    p.hostile = std::make_unique<HostileReader>(HostileReader::Side::Tcp, Misbehaviour::NeverAccepts);
    tcp_port_ = p.hostile->port();
  } else {
    if (state == "other_speed") p.sim->set_line_speed(9600);
    p.sim->set_fault(std::nullopt, fault(state, link));
    port_name_ = p.start(link, tcp_port_);
  }
#endif
  if (state == "other_address") address_ = kAskedAddress;
  refused_ = state == "port_absent" || state == "not_a_terminal" || state == "port_busy" || state == "tcp_refused" ||
             state == "never_accepts";
  if (link == Link::Tcp) {
    tried_.push_back("127.0.0.1:" + std::to_string(tcp_port_));
  } else {
    tried_.push_back(port_name_);
    tried_.push_back("115200");
  }
}

StateFixture::~StateFixture() = default;

std::string StateFixture::reader() const {
  return link_ == Link::Tcp ? "tcp:127.0.0.1:" + std::to_string(tcp_port_) : "serial:" + port_name_;
}

std::optional<std::size_t> StateFixture::frames() const {
  if (!parts_->sim) return std::nullopt;
  return parts_->sim->received_frames().size();
}

}  // namespace quennet::states
