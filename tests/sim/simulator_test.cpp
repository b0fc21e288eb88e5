// The simulator's front ends and services: several clients and their cap, the pty's line and
// link, the frame record and its bound, the trace, and stopping.
#include <quennet/sim/frame_codec.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "sim_fixture.h"

namespace quennet::sim::test {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

const Bytes kVersion = encode_command(0xFF, 0x22);
const Bytes kVersionReply = encode_reply(0xFF, 0, Bytes{1, 2});

std::string temp_path(const std::string& name) {
  return (std::filesystem::temp_directory_path() / (name + "-" + std::to_string(::getpid()))).string();
}

TEST(SimulatorTcp, ServesClientsConcurrentlyAndOutlivesThem) {
  SimulatorFixture fixture;
  RawClient first = fixture.connect(Link::kTcp);
  RawClient second = fixture.connect(Link::kTcp);
  // The first client holds its connection while the second is served.
  first.send(kVersion);
  // The reply repeats the address of its request, here 0x02, so a mix-up with the first client's
  // 0xFF would show.
  EXPECT_EQ(second.exchange(encode_command(0x02, 0x22)).value().bytes, encode_reply(0x02, 0, Bytes{1, 2}));
  EXPECT_EQ(first.read_reply().value().bytes, kVersionReply);

  { RawClient leaving = std::move(first); }
  EXPECT_EQ(second.exchange(kVersion).value().bytes, kVersionReply);
  RawClient third = fixture.connect(Link::kTcp);
  EXPECT_EQ(third.exchange(kVersion).value().bytes, kVersionReply);
}

TEST(SimulatorTcp, StartingTwiceIsRefused) {
  Simulator sim;
  sim.start_tcp();
  EXPECT_THROW(sim.start_tcp(), std::logic_error);
}

TEST(SimulatorStop, ClosesClientsEvenMidDelayAndCanRestart) {
  SimulatorFixture fixture;
  RawClient client = fixture.connect(Link::kTcp);
  Fault slow;
  slow.delay = 3600s;
  fixture.sim.set_fault(std::nullopt, slow);
  client.send(kVersion);
  // Once the frame is recorded, the request has arrived and its reply is held back, so `stop`
  // meets a delay in progress.
  ASSERT_TRUE(fixture.sim.wait_for_frames(1, kWait));

  fixture.sim.stop();
  bool eof = false;
  EXPECT_TRUE(client.read_to_eof(eof).empty());
  EXPECT_TRUE(eof);

  fixture.sim.clear_faults();
  // Starts through `sim`, not `connect`: the fixture still holds the port of the stopped listener
  // and would not start a new one.
  const std::uint16_t port = fixture.sim.start_tcp();
  RawClient again = RawClient::tcp(port);
  EXPECT_EQ(again.exchange(kVersion).value().bytes, kVersionReply);
}

TEST(SimulatorPty, LeavesTheKernelsLineSettings) {
  Simulator sim;
  const std::string slave = sim.start_pty();
  const int fd = ::open(slave.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  termios settings{};
  ASSERT_EQ(::tcgetattr(fd, &settings), 0);
  ::close(fd);
  // A new pty begins in canonical mode with echo, so finding both flags set means the simulator
  // left the line alone.
  EXPECT_NE(settings.c_lflag & ICANON, 0U);
  EXPECT_NE(settings.c_lflag & ECHO, 0U);
}

TEST(SimulatorPty, ClientsComeAndGoWithoutHangingTheLineUp) {
  SimulatorFixture fixture;
  {
    RawClient first = fixture.connect(Link::kPty);
    EXPECT_EQ(first.exchange(kVersion).value().bytes, kVersionReply);
  }
  // The first client closed its descriptor with the block above. On Linux a master with no slave
  // left open reads an error, which must not end the service.
  RawClient second = fixture.connect(Link::kPty);
  EXPECT_EQ(second.exchange(kVersion).value().bytes, kVersionReply);
}

TEST(SimulatorPty, LinkPointsAtTheSlaveUntilStop) {
  const std::string link = temp_path("quennet-sim-link");
  Simulator sim;
  const std::string slave = sim.start_pty(link);
  EXPECT_EQ(std::filesystem::read_symlink(link).string(), slave);
  RawClient client = RawClient::pty(link);
  EXPECT_EQ(client.exchange(kVersion).value().bytes, kVersionReply);
  sim.stop();
  // `symlink_status` looks at the link itself; following it would report a dangling link as absent
  // and hide one left behind.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link)));
}

TEST(SimulatorPty, LinkPathHeldByAFileIsRefusedAndKept) {
  const std::string path = temp_path("quennet-sim-file");
  std::FILE* file = std::fopen(path.c_str(), "w");
  ASSERT_NE(file, nullptr);
  std::fclose(file);
  Simulator sim;
  EXPECT_THROW(sim.start_pty(path), std::system_error);
  EXPECT_TRUE(std::filesystem::is_regular_file(path));
  std::filesystem::remove(path);
}

TEST(SimulatorRecord, KeepsEveryFrameExactlyInOrderAcrossLinks) {
  SimulatorFixture fixture;
  RawClient tcp = fixture.connect(Link::kTcp);
  RawClient pty = fixture.connect(Link::kPty);
  Bytes corrupt = encode_command(0x01, 0x24, Bytes{111});
  // Spoils the checksum, the last byte; the record must hold the frame as it came, not only valid
  // ones.
  corrupt.back() ^= 0xFF;
  const Bytes write = encode_command(0x01, 0x23, Bytes{111, 3});

  // Noise around the frames is not recorded.
  tcp.send(Bytes{0x00, 0x13});
  // Each exchange waits for its reply before the next begins, which fixes the order across the two
  // links.
  ASSERT_TRUE(tcp.exchange(kVersion));
  ASSERT_TRUE(pty.exchange(corrupt));
  ASSERT_TRUE(tcp.exchange(write));
  EXPECT_EQ(fixture.sim.received_frames(), (std::vector<Bytes>{kVersion, corrupt, write}));

  fixture.sim.clear_received();
  EXPECT_TRUE(fixture.sim.received_frames().empty());
}

TEST(SimulatorRecord, WaitingForFramesEndsOnArrivalOrTimeOut) {
  SimulatorFixture fixture;
  RawClient client = fixture.connect(Link::kTcp);
  Fault silent;
  silent.silent = true;
  fixture.sim.set_fault(std::nullopt, silent);
  client.send(kVersion);
  client.send(kVersion);
  // With no replies to wait for, the record's count is the only sign of arrival. A third frame
  // never comes, so the second wait runs out its 50 ms.
  EXPECT_TRUE(fixture.sim.wait_for_frames(2, kWait));
  EXPECT_FALSE(fixture.sim.wait_for_frames(3, 50ms));
}

TEST(SimulatorRecord, KeepsOnlyTheLastFramesWhileCountingThemAll) {
  SimulatorFixture fixture;
  RawClient client = fixture.connect(Link::kTcp);
  const std::size_t total = kRecordedFrames + 10;
  // Numbers the frames through address and data: 300 is 0x012C, so address 0x01 and data 0x2C.
  // They stay distinct up to 65536 frames.
  const auto frame = [](std::size_t at) {
    return encode_command(static_cast<std::uint8_t>(at >> 8), 0x24, Bytes{static_cast<std::uint8_t>(at)});
  };
  Bytes all;
  for (std::size_t at = 0; at < total; ++at) {
    const Bytes one = frame(at);
    all.insert(all.end(), one.begin(), one.end());
  }
  client.send(all);
  // The wait counts arrivals, not kept frames, or it could not reach ten more than the record
  // holds.
  ASSERT_TRUE(fixture.sim.wait_for_frames(total, kWait));

  const std::vector<Bytes> kept = fixture.sim.received_frames();
  ASSERT_EQ(kept.size(), kRecordedFrames);
  // The first ten are gone, so the oldest one kept is frame 10.
  EXPECT_EQ(kept.front(), frame(total - kRecordedFrames));
  EXPECT_EQ(kept.back(), frame(total - 1));

  // After a clear, counting starts again from nothing.
  fixture.sim.clear_received();
  // Were the old count kept, this would return true at once.
  EXPECT_FALSE(fixture.sim.wait_for_frames(1, 50ms));
  client.send(kVersion);
  ASSERT_TRUE(fixture.sim.wait_for_frames(1, kWait));
  EXPECT_EQ(fixture.sim.received_frames(), std::vector<Bytes>{kVersion});
}

TEST(SimulatorTrace, OneHexLinePerFrameEachWay) {
  SimulatorFixture fixture;
  std::mutex mutex;
  std::vector<std::string> lines;
  fixture.sim.set_trace_sink([&](std::string_view line) {
    std::lock_guard lock(mutex);
    lines.emplace_back(line);
  });
  RawClient client = fixture.connect(Link::kTcp);
  ASSERT_TRUE(client.exchange(kVersion));
  client.send(encode_command(0xFF, 0x3F));
  // 0x3F draws no reply, so the record shows its arrival instead of an exchange.
  ASSERT_TRUE(fixture.sim.wait_for_frames(2, kWait));
  // The sink refers to locals that die before `fixture`, which is declared first; stopping ends
  // the calls while they still exist.
  fixture.sim.stop();

  std::lock_guard lock(mutex);
  // The last byte makes the sum of the frame zero modulo 256: 0A + FF + 02 + 22 is 12D, and 2D +
  // D3 is 100.
  EXPECT_EQ(lines, (std::vector<std::string>{"rx 0A FF 02 22 D3", "tx 0B FF 04 00 01 02 EF", "rx 0A FF 02 3F B6"}));
}

}  // namespace
}  // namespace quennet::sim::test
