/*
 * Talks to the simulator through one descriptor, a TCP socket or a pty slave, with the same code
 * for both once it is open. read_reply() feeds what read_some() gets to the parser and queues the
 * frames, while read_bytes() and read_to_eof() return raw bytes and use neither parser nor queue.
 * Bytes that read_reply() has already taken in are therefore not seen by the other two.
 */
#include "raw_client.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <system_error>

namespace quennet::sim::test {

namespace {

// Must come right after the failed call, before anything else can change errno.
[[noreturn]] void fail(const char* what) { throw std::system_error(errno, std::generic_category(), what); }

}  // namespace

RawClient RawClient::tcp(std::uint16_t port, std::uint32_t host) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) fail("socket");
  // The client owns the descriptor from here on, so a throw below closes it.
  RawClient client(fd);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(host);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) < 0) fail("connect");
  return client;
}

RawClient RawClient::pty(const std::string& path) {
  // Without O_NOCTTY the pty could become the controlling terminal of the test process.
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) fail("open pty slave");
  RawClient client(fd);
  termios settings{};
  if (::tcgetattr(fd, &settings) < 0) fail("tcgetattr");
  ::cfmakeraw(&settings);
  // Raw mode passes bytes unchanged. Under usual terminal settings the command header 0x0A would
  // go out as 0x0D 0x0A.
  if (::tcsetattr(fd, TCSANOW, &settings) < 0) fail("tcsetattr");
  return client;
}

RawClient::RawClient(RawClient&& other) noexcept
    : fd_(other.fd_), parser_(std::move(other.parser_)), frames_(std::move(other.frames_)) {
  // The moved-from client must not close the descriptor it gave away.
  other.fd_ = -1;
}

RawClient::~RawClient() {
  if (fd_ >= 0) ::close(fd_);
}

void RawClient::send(std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t sent = ::write(fd_, bytes.data(), bytes.size());
    if (sent < 0) {
      if (errno == EINTR) continue;
      fail("write");
    }
    // write() may take fewer bytes than offered: after 3 of 5, the loop goes on with the last 2.
    bytes = bytes.subspan(static_cast<std::size_t>(sent));
  }
}

std::vector<std::uint8_t> RawClient::read_some(std::chrono::steady_clock::time_point deadline, bool& eof) {
  eof = false;
  for (;;) {
    // Worked out anew on each pass, so interruptions do not prolong the wait. Rounding up keeps a
    // remainder of 0.4 ms from counting as a time-out.
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) return {};
    pollfd wanted{fd_, POLLIN, 0};
    const int ready = ::poll(&wanted, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) fail("poll");
    if (ready == 0) return {};
    std::vector<std::uint8_t> bytes(512);
    const ssize_t got = ::read(fd_, bytes.data(), bytes.size());
    if (got < 0 && errno == EINTR) continue;
    // A reset or a hung-up terminal counts as the peer going away.
    if (got <= 0) {
      eof = true;
      return {};
    }
    bytes.resize(static_cast<std::size_t>(got));
    return bytes;
  }
}

std::vector<std::uint8_t> RawClient::read_bytes(std::size_t count, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::vector<std::uint8_t> bytes;
  while (bytes.size() < count) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd wanted{fd_, POLLIN, 0};
    if (left.count() <= 0 || ::poll(&wanted, 1, static_cast<int>(left.count())) <= 0) break;
    // Never read past `count`, so the next call sees the rest.
    std::vector<std::uint8_t> chunk(count - bytes.size());
    const ssize_t got = ::read(fd_, chunk.data(), chunk.size());
    if (got <= 0) break;
    bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + got);
  }
  return bytes;
}

std::optional<ParsedFrame> RawClient::read_reply(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (frames_.empty()) {
    bool eof = false;
    const std::vector<std::uint8_t> bytes = read_some(deadline, eof);
    // Time-out and close look the same to the caller. A frame that has only begun stays in parser_
    // for a later call.
    if (bytes.empty()) return std::nullopt;
    // One read may complete several frames; those beyond the first wait in frames_ and are
    // returned by later calls without reading.
    for (ParsedFrame& frame : parser_.feed(bytes)) frames_.push_back(std::move(frame));
  }
  ParsedFrame frame = std::move(frames_.front());
  frames_.pop_front();
  return frame;
}

std::vector<std::uint8_t> RawClient::read_to_eof(bool& eof, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::vector<std::uint8_t> all;
  for (;;) {
    // read_some() clears eof on entry, so the caller gets the value of the last read.
    const std::vector<std::uint8_t> bytes = read_some(deadline, eof);
    if (bytes.empty()) return all;
    all.insert(all.end(), bytes.begin(), bytes.end());
  }
}

}  // namespace quennet::sim::test
