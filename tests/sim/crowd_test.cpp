// Clients that do not play along, on every front end: one that sends and never reads is held
// back by its connection and holds up no one else; idle clients are closed after the idle time
// and make room for a newcomer at the cap.
#include <quennet/sim/frame_codec.h>
#include <quennet/sim/reader_fleet.h>
#include <quennet/sim/simulator.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string_view>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "raw_client.h"

namespace quennet::sim::test {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

const Bytes kVersion = encode_command(0xFF, command::kVersion);

enum class Front { kTcp, kPty, kFleet };

std::string front_name(const testing::TestParamInfo<Front>& info) {
  switch (info.param) {
    case Front::kTcp: return "Tcp";
    case Front::kPty: return "Pty";
    case Front::kFleet: return "Fleet";
  }
  return "";
}

// One front end under test: "the reader" is the one the unruly client talks to, "the other" is
// served beside it (another TCP client of the same simulator, or the fleet's second reader).
class Served {
 public:
  explicit Served(Front front) : front_(front) {
    if (front != Front::kFleet) return;
    fleet_ = std::make_unique<ReaderFleet>(2);
    fleet_->set_trace_sink([this](std::string_view line) {
      if (line.find(" rx ") == std::string_view::npos) return;
      {
        std::lock_guard lock(mutex_);
        ++fleet_frames_;
      }
      frame_arrived_.notify_all();
    });
  }

  // True once `count` frames have arrived on either reader.
  bool wait_for_frames(std::size_t count) {
    if (!fleet_) return sim_.wait_for_frames(count, kWait);
    std::unique_lock lock(mutex_);
    return frame_arrived_.wait_for(lock, kWait, [&] { return fleet_frames_ >= count; });
  }

  void set_idle_close(std::chrono::milliseconds limit) {
    fleet_ ? fleet_->set_idle_close(limit) : sim_.set_idle_close(limit);
  }
  void set_fault(std::uint8_t command, const Fault& fault) {
    fleet_ ? fleet_->set_fault(0, command, fault) : sim_.set_fault(command, fault);
  }

  RawClient reader() {
    if (front_ == Front::kPty) {
      if (slave_.empty()) slave_ = sim_.start_pty();
      return RawClient::pty(slave_);
    }
    return RawClient::tcp(port());
  }
  RawClient other() { return RawClient::tcp(static_cast<std::uint16_t>(port() + (fleet_ ? 1 : 0))); }

 private:
  std::uint16_t port() {
    if (!port_) port_ = fleet_ ? fleet_->start() : sim_.start_tcp();
    return *port_;
  }

  Front front_;
  Simulator sim_;
  std::unique_ptr<ReaderFleet> fleet_;
  std::optional<std::uint16_t> port_;
  std::string slave_;
  std::mutex mutex_;
  std::condition_variable frame_arrived_;
  std::size_t fleet_frames_ = 0;
};

// Far above what the kernel's buffers on both sides can hold for one connection.
constexpr std::size_t kFloodCap = 8 * 1024 * 1024;

// Sends frames on `fd` without ever reading, as fast as it takes them, until it has taken
// nothing for a while or kFloodCap bytes went out. Returns what went out.
std::size_t flood(int fd) {
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  Bytes chunk;
  while (chunk.size() < 64 * 1024) chunk.insert(chunk.end(), kVersion.begin(), kVersion.end());
  std::size_t sent = 0;
  while (sent < kFloodCap) {
    const ssize_t took = ::write(fd, chunk.data(), chunk.size());
    if (took > 0) {
      sent += static_cast<std::size_t>(took);
      continue;
    }
    if (took < 0 && errno != EAGAIN && errno != EINTR) break;
    pollfd room{fd, POLLOUT, 0};
    if (::poll(&room, 1, 500) == 0) break;
  }
  return sent;
}

class Unruly : public testing::TestWithParam<Front> {};

TEST_P(Unruly, AClientThatNeverReadsIsHeldBackAndHoldsUpNoOne) {
  Served served(GetParam());
  RawClient flooding = served.reader();
  RawClient other = served.other();
  std::size_t sent = 0;
  std::thread flooder([&] { sent = flood(flooding.fd()); });
  int answered = 0;
  for (int i = 0; i < 20; ++i) {
    other.send(kVersion);
    answered += other.read_reply(2s).has_value() ? 1 : 0;
  }
  flooder.join();
  EXPECT_EQ(answered, 20) << "the other client waited while one client flooded";
  EXPECT_LT(sent, kFloodCap) << "the simulator took every byte of a client that never reads";
  EXPECT_TRUE(other.exchange(kVersion).has_value());
  if (GetParam() == Front::kPty) return;
  // Once the flooding client leaves, its reader serves a newcomer.
  { RawClient gone = std::move(flooding); }
  EXPECT_TRUE(served.reader().exchange(kVersion).has_value());
}

INSTANTIATE_TEST_SUITE_P(EveryFrontEnd, Unruly, testing::Values(Front::kTcp, Front::kPty, Front::kFleet), front_name);

class Crowd : public testing::TestWithParam<Front> {};

TEST_P(Crowd, ANewcomerAtTheCapTakesThePlaceOfTheClientIdleLongest) {
  Served served(GetParam());
  std::vector<RawClient> idle;
  idle.reserve(kMaxTcpClients);
  for (std::size_t at = 0; at < kMaxTcpClients; ++at) {
    idle.push_back(served.reader());
    // Served, not only accepted, and idle since in this order.
    ASSERT_TRUE(idle.back().exchange(kVersion)) << at;
  }
  testing::internal::CaptureStderr();
  RawClient newcomer = served.reader();
  EXPECT_TRUE(newcomer.exchange(kVersion).has_value()) << "locked out by idle clients";
  bool eof = false;
  EXPECT_TRUE(idle.front().read_to_eof(eof).empty());
  EXPECT_TRUE(eof) << "the client idle longest is still open";
  for (std::size_t at = 1; at < idle.size(); ++at) EXPECT_TRUE(idle[at].exchange(kVersion)) << at;
  const std::string told = testing::internal::GetCapturedStderr();
  EXPECT_NE(told.find("128 TCP clients connected"), std::string::npos) << told;
}

TEST_P(Crowd, ANewcomerIsClosedWhileNoClientIsIdleAndItIsSaidOnce) {
  Served served(GetParam());
  Fault slow;
  slow.delay = 2s;
  served.set_fault(command::kVersion, slow);
  std::vector<RawClient> busy;
  busy.reserve(kMaxTcpClients);
  for (std::size_t at = 0; at < kMaxTcpClients; ++at) {
    busy.push_back(served.reader());
    ASSERT_TRUE(busy.back().exchange(encode_command(0xFF, command::kGetReaderStatus))) << at;
  }
  // Each client is busy from its delayed frame on, until its reply leaves.
  const auto sent = std::chrono::steady_clock::now();
  for (RawClient& client : busy) client.send(kVersion);
  ASSERT_TRUE(served.wait_for_frames(2 * kMaxTcpClients));
  ASSERT_LT(std::chrono::steady_clock::now() - sent, slow.delay / 2) << "too slow to make every client busy at once";
  testing::internal::CaptureStderr();
  for (int refused = 0; refused < 2; ++refused) {
    RawClient extra = served.reader();
    extra.send(kVersion);
    bool eof = false;
    EXPECT_TRUE(extra.read_to_eof(eof).empty());
    EXPECT_TRUE(eof) << "a newcomer beyond the cap is closed at once while none is idle";
  }
  const std::string told = testing::internal::GetCapturedStderr();
  EXPECT_NE(told.find("128 TCP clients connected"), std::string::npos) << told;
  EXPECT_EQ(std::count(told.begin(), told.end(), '\n'), 1) << told;
  for (RawClient& client : busy) EXPECT_TRUE(client.read_reply()) << "a busy client lost its reply";
}

TEST_P(Crowd, AClientIsClosedAfterTheIdleTimeButNotWhileItsReplyIsDelayed) {
  Served served(GetParam());
  served.set_idle_close(300ms);
  Fault slow;
  slow.delay = 600ms;
  served.set_fault(command::kGetReaderStatus, slow);
  RawClient silent = served.reader();
  RawClient chatty = served.reader();
  RawClient waiting = served.reader();
  waiting.send(encode_command(0xFF, command::kGetReaderStatus));
  bool eof = false;
  EXPECT_TRUE(silent.read_to_eof(eof, 100ms).empty());
  EXPECT_FALSE(eof) << "closed long before its idle time";
  // Frames more often than the idle time keep a client for longer than it.
  for (int i = 0; i < 6; ++i) {
    EXPECT_TRUE(chatty.exchange(kVersion)) << i;
    std::this_thread::sleep_for(100ms);
  }
  EXPECT_TRUE(waiting.read_reply()) << "closed while its reply was delayed";
  EXPECT_TRUE(silent.read_to_eof(eof).empty());
  EXPECT_TRUE(eof);
  EXPECT_TRUE(waiting.read_to_eof(eof).empty());
  EXPECT_TRUE(eof);
}

INSTANTIATE_TEST_SUITE_P(EveryTcpFrontEnd, Crowd, testing::Values(Front::kTcp, Front::kFleet), front_name);

}  // namespace
}  // namespace quennet::sim::test
