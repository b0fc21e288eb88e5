/*
 * Plays a faulty reader from a background thread, over a loopback TCP listener or the master side
 * of a pty. The constructor sets up the endpoint and starts run(), which passes a descriptor to
 * serve(); serve() cuts the incoming bytes into frames and answer() replies to each. The running
 * count in commands_ outlives a connection and decides whether a command meets the chosen
 * misbehaviour or a proper reply. The polls also watch a stop pipe, which the destructor writes to
 * before it joins the thread and closes the descriptors.
 */
#include "hostile_reader.h"

#include "posix_far_end.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <system_error>

namespace quennet::testing_support {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The byte that brings the sum of the whole frame to 0 modulo 256. For 0B 07 04 00 09 09 the sum
// is 0x28, and 0x100 - 0x28 gives 0xD8.
std::uint8_t checksum(const std::vector<std::uint8_t>& bytes) {
  std::uint8_t sum = 0;
  for (std::uint8_t b : bytes) sum = static_cast<std::uint8_t>(sum + b);
  return static_cast<std::uint8_t>(0x100 - sum);
}

std::vector<std::uint8_t> with_checksum(std::vector<std::uint8_t> bytes) {
  bytes.push_back(checksum(bytes));
  return bytes;
}

// Reads errno, so the tested call must be the last one made before it.
void check(bool ok, const char* what) {
  if (!ok) throw std::system_error(errno, std::generic_category(), what);
}

const std::vector<std::uint8_t> kGarbage = {0x55, 0xAA, 0x00, 0xFF, 0x0A, 0x13, 0x11, 0x7E, 0x0D, 0x42,
                                            0x99, 0x01, 0x02, 0x03, 0xFE, 0xEE, 0x20, 0x30, 0x40, 0x50};

const std::vector<std::uint8_t> kNeighboursReply = {0x0B, 0x07, 0x04, 0x00, 0x09, 0x09, 0xD8};
constexpr auto kNeighbourPeriod = 100ms;

}  // namespace

// The length byte 4 counts what follows it: status, code, number and checksum. Code 0x22 as
// command 1 gives 0B FF 04 00 22 01 CF. The number is cut to one byte, so 256 would show as 0.
std::vector<std::uint8_t> HostileReader::proper_reply(std::uint8_t code, unsigned number) {
  return with_checksum({0x0B, 0xFF, 0x04, 0x00, code, static_cast<std::uint8_t>(number)});
}

HostileReader::HostileReader(Side side, Misbehaviour first, std::chrono::milliseconds late,
                             std::chrono::milliseconds timeout)
    : side_(side), first_(first), late_(late), timeout_(timeout) {
  check(::pipe2(stop_, O_CLOEXEC) == 0, "pipe2");
  if (side == Side::Tcp) {
    listener_ = testing_support::listen_loopback(first == Misbehaviour::NeverAccepts ? 0 : 4, port_);
    if (first == Misbehaviour::NeverAccepts) {
      // Fill the accept queue (it holds one more than the backlog): later attempts go unanswered.
      sockaddr_in address = testing_support::loopback_address(port_);
      // With a backlog of 0 the first filler takes the only place and the second finds the queue
      // full.
      for (int i = 0; i < 2; ++i) {
        // Non-blocking, because a connect to the full queue would otherwise hold up the
        // constructor.
        const int filler = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        check(filler >= 0, "socket");
        ::connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address);
        // Kept open until the destructor, so that the place in the queue stays taken.
        queue_fillers_.push_back(filler);
      }
      // Gives the fillers' handshakes time to finish before a client tries to connect. No thread
      // is started on this path, hence the joinable() test in the destructor.
      std::this_thread::sleep_for(50ms);
      return;
    }
  } else {
    testing_support::RawPty pty = testing_support::open_raw_pty();
    master_ = pty.master;
    slave_ = pty.slave;
    device_ = std::move(pty.device);
  }
  // Started last, since run() reads the descriptors set above.
  thread_ = std::thread([this] { run(); });
}

HostileReader::~HostileReader() {
  const char stop = 1;
  // The byte is never read back, so the pipe stays readable and every nested loop sees it in turn:
  // wait(), then serve(), then run().
  [[maybe_unused]] const auto wrote = ::write(stop_[1], &stop, 1);
  if (thread_.joinable()) thread_.join();
  for (int fd : queue_fillers_) ::close(fd);
  for (int fd : {listener_, master_, slave_, stop_[0], stop_[1]})
    if (fd >= 0) ::close(fd);
}

void HostileReader::run() {
  if (side_ == Side::Pty) {
    serve(master_);
    return;
  }
  for (;;) {
    pollfd entries[2] = {{listener_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
    // An interrupted poll leaves revents at 0, so the loop simply goes round again.
    if (::poll(entries, 2, -1) < 0 && errno != EINTR) return;
    if (entries[1].revents != 0) return;
    if ((entries[0].revents & POLLIN) == 0) continue;
    const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    // A client that stops reading must not hold a flood's send, and with it the teardown.
    const timeval limit{5, 0};
    ::setsockopt(client, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    serve(client);
    ::close(client);
  }
}

bool HostileReader::wait(int fd, std::chrono::milliseconds duration, bool input_ends, bool* interrupted) {
  const auto end = Clock::now() + duration;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
    if (left <= 0ms) return true;
    // Without input_ends no event is asked for on fd, so a command already waiting there does not
    // wake the poll.
    pollfd entries[2] = {{stop_[0], POLLIN, 0}, {fd, static_cast<short>(input_ends ? POLLIN : 0), 0}};
    // The cast rounds down, so a millisecond is added back: with 99.6 ms left, poll gets 100 and
    // does not wake early.
    const int ready = ::poll(entries, 2, static_cast<int>(left.count()) + 1);
    if (ready < 0 && errno != EINTR) return false;
    if (entries[0].revents != 0) return false;
    if (input_ends && (entries[1].revents & POLLIN) != 0) {
      if (interrupted != nullptr) *interrupted = true;
      return true;
    }
  }
}

bool HostileReader::write_all(int fd, const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    // MSG_NOSIGNAL turns a closed peer into an error instead of a SIGPIPE that would end the test
    // program. A pty is no socket and gives ENOTSOCK, so it takes the plain write below.
    const ssize_t wrote = ::send(fd, data, size, MSG_NOSIGNAL);
    if (wrote < 0 && errno == ENOTSOCK) {
      const ssize_t plain = ::write(fd, data, size);
      if (plain <= 0) return false;
      data += plain;
      size -= static_cast<std::size_t>(plain);
      continue;
    }
    if (wrote <= 0) return errno == EINTR;
    data += wrote;
    size -= static_cast<std::size_t>(wrote);
  }
  return true;
}

void HostileReader::serve(int fd) {
  // Local to one connection, so half a frame left by a closed one is never joined to the next
  // one's bytes.
  std::vector<std::uint8_t> pending;
  for (;;) {
    // Whole frames first: a header, then the length it announces.
    while (pending.size() >= 3 && pending.size() >= 3u + pending[2]) {
      // Three bytes come before the counted part: a length byte of 2 makes a five-byte frame, with
      // the command code at index 3.
      const std::vector<std::uint8_t> frame(pending.begin(), pending.begin() + 3 + pending[2]);
      pending.erase(pending.begin(), pending.begin() + 3 + pending[2]);
      if (!answer(fd, frame, ++commands_)) return;
    }
    pollfd entries[2] = {{fd, POLLIN, 0}, {stop_[0], POLLIN, 0}};
    if (::poll(entries, 2, -1) < 0 && errno != EINTR) return;
    if (entries[1].revents != 0) return;
    // Hang-ups and errors go on to read(), which reports them as 0 or a negative result.
    if ((entries[0].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
    std::uint8_t buffer[512];
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got == 0) return;
    if (got < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      // A pty master reads EIO while no one holds the slave open; the slave is held here.
      return;
    }
    // Anything before a command header is line noise.
    for (ssize_t i = 0; i < got; ++i)
      if (!pending.empty() || buffer[i] == 0x0A) pending.push_back(buffer[i]);
  }
}

bool HostileReader::answer(int fd, const std::vector<std::uint8_t>& frame, unsigned number) {
  const std::uint8_t code = frame[3];
  const std::vector<std::uint8_t> proper = proper_reply(code, number);
  if (number > 1 || first_ == Misbehaviour::None) return write_all(fd, proper.data(), proper.size());

  switch (first_) {
    // The first two do not get here: None has returned above, and NeverAccepts starts no thread.
    // Silent returns true, so the link stays open for the next command.
    case Misbehaviour::None:
    case Misbehaviour::NeverAccepts:
    case Misbehaviour::Silent:
      return true;
    case Misbehaviour::OneByteASecond:
      for (std::size_t i = 0; i < proper.size(); ++i) {
        if (i > 0) {
          bool interrupted = false;
          if (!wait(fd, 1s, true, &interrupted)) return false;
          // The new command is left unread on fd, and serve() picks it up next.
          if (interrupted) return true;
        }
        if (!write_all(fd, &proper[i], 1)) return false;
      }
      return true;
    case Misbehaviour::Late:
      // Counted from the command's arrival: a 2000 ms time-out and 200 ms late make 2.2 s. A
      // command sent meanwhile stays unread until the late reply is out, so replies keep their
      // order.
      if (!wait(fd, timeout_ + late_, false)) return false;
      return write_all(fd, proper.data(), proper.size());
    case Misbehaviour::Garbage:
      return write_all(fd, kGarbage.data(), kGarbage.size());
    case Misbehaviour::BadHeaderGarbage: {
      std::vector<std::uint8_t> bytes = {0x0A, 0xFF, 0x04};
      bytes.insert(bytes.end(), kGarbage.begin(), kGarbage.end());
      return write_all(fd, bytes.data(), bytes.size());
    }
    case Misbehaviour::Truncated:
      return write_all(fd, proper.data(), 4);
    case Misbehaviour::StatusOnly: {
      // Length 2 covers only the status and the checksum.
      const std::vector<std::uint8_t> status_only = with_checksum({0x0B, 0xFF, 0x02, 0x00});
      return write_all(fd, status_only.data(), status_only.size());
    }
    case Misbehaviour::WrongChecksum: {
      std::vector<std::uint8_t> wrong = proper;
      wrong.back() = static_cast<std::uint8_t>(wrong.back() + 1);
      return write_all(fd, wrong.data(), wrong.size());
    }
    case Misbehaviour::Flood: {
      const std::vector<std::uint8_t> chunk(64 * 1024, 0xFF);
      // 16 chunks of 64 KiB make the 1 MB.
      for (int i = 0; i < 16; ++i)
        if (!write_all(fd, chunk.data(), chunk.size())) return false;
      return true;
    }
    case Misbehaviour::CloseMidReply:
      // The result does not matter, as the connection ends either way; returning false makes run()
      // close it.
      write_all(fd, proper.data(), 4);
      return false;
    case Misbehaviour::ResetMidReply: {
      write_all(fd, proper.data(), 4);
      // Lingering on with a time of 0 makes the close in run() send a reset instead of an orderly
      // end.
      const linger reset{1, 0};
      ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
      return false;
    }
    case Misbehaviour::ReplyTwice: {
      // Both copies go out in one buffer, so the second is right behind the first.
      std::vector<std::uint8_t> twice = proper;
      twice.insert(twice.end(), proper.begin(), proper.end());
      return write_all(fd, twice.data(), twice.size());
    }
    case Misbehaviour::SilentBesideANeighbour:
      if (!wait(fd, timeout_ + late_, false)) return false;
      // Left only when stopping or when a write fails; later commands are not read.
      for (;;) {
        if (!write_all(fd, kNeighboursReply.data(), kNeighboursReply.size())) return false;
        if (!wait(fd, kNeighbourPeriod, false)) return false;
      }
  }
  return true;
}

}  // namespace quennet::testing_support
