// Each fault kind as a host sees it on the wire.
#include <quennet/sim/frame_codec.h>

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "sim_fixture.h"

namespace quennet::sim::test {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

// Sets faults on a running simulator and checks what bytes reach the client, and when. Two
// commands are used together: one usually carries the fault, and the other shows that the reader
// still answers normally afterwards. Replies arrive in order on a connection, so a missing reply
// shows as the next one coming first, without waiting for a timeout. Tests whose bytes do not form
// a clean frame read a fixed number of bytes or read to the end of the stream.
const Bytes kVersion = encode_command(0xFF, 0x22);
// Seven bytes long, 0B FF 04 00 01 02 EF, which the tests that cut the reply rely on.
const Bytes kVersionReply = encode_reply(0xFF, 0, Bytes{1, 2});
const Bytes kErrorQuery = encode_command(0xFF, 0x3E);
const Bytes kErrorQueryReply = encode_reply(0xFF, 0);

class Faults : public testing::Test {
 protected:
  Fault with(auto change) {
    Fault fault;
    change(fault);
    return fault;
  }

  // Declared before client, whose initialiser connects through it.
  SimulatorFixture fixture;
  RawClient client = fixture.connect(Link::kTcp);
};

// Silence is observed as the next frame's reply arriving first.
TEST_F(Faults, SilentCommandIsSkippedByTheReplyStream) {
  fixture.sim.set_fault(0x22, with([](Fault& f) { f.silent = true; }));
  client.send(kVersion);
  const auto reply = client.exchange(kErrorQuery);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->bytes, kErrorQueryReply);
}

// Three requests with a limit of 2 give two replies, and the third read must then return the error
// query's reply, which has no fault of its own.
TEST_F(Faults, SilentAfterAnswersOnlyTheFirstFrames) {
  fixture.sim.set_fault(0x22, with([](Fault& f) { f.silent_after = 2; }));
  for (int i = 0; i < 3; ++i) client.send(kVersion);
  client.send(kErrorQuery);
  for (const Bytes& expected : {kVersionReply, kVersionReply, kErrorQueryReply}) {
    const auto reply = client.read_reply();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->bytes, expected);
  }
}

TEST_F(Faults, StatusReplacesTheReply) {
  fixture.sim.set_fault(std::nullopt, with([](Fault& f) { f.status = 5; }));
  const auto reply = client.exchange(kVersion);
  ASSERT_TRUE(reply);
  // The version's two data bytes are gone and the checksum fits the new, shorter frame, so the
  // reply is built anew and not patched.
  EXPECT_EQ(reply->bytes, encode_reply(0xFF, 5));
  EXPECT_TRUE(reply->checksum_ok);
}

TEST_F(Faults, BadChecksumCorruptsOnlyTheLastByte) {
  fixture.sim.set_fault(0x22, with([](Fault& f) { f.bad_checksum = true; }));
  client.send(kVersion);
  const Bytes wire = client.read_bytes(kVersionReply.size());
  ASSERT_EQ(wire.size(), kVersionReply.size());
  // Leaves the last byte out of the comparison, and the line below then demands that it is wrong.
  EXPECT_TRUE(std::equal(wire.begin(), wire.end() - 1, kVersionReply.begin()));
  EXPECT_FALSE(checksum_ok(wire));
}

// Both additions contain 0x0B, the byte that starts a reply, so the bytes are read raw: 3 + 7 + 2
// = 12 in all.
TEST_F(Faults, GarbageAndExtraSurroundTheReply) {
  fixture.sim.set_fault(0x22, with([](Fault& f) {
                          f.garbage = {0xFF, 0x0B, 0x00};
                          f.extra = {0x0B, 0x55};
                        }));
  client.send(kVersion);
  Bytes expected{0xFF, 0x0B, 0x00};
  expected.insert(expected.end(), kVersionReply.begin(), kVersionReply.end());
  expected.insert(expected.end(), {0x0B, 0x55});
  EXPECT_EQ(client.read_bytes(expected.size()), expected);
}

TEST_F(Faults, DelayHoldsTheReplyBack) {
  fixture.sim.set_fault(0x22, with([](Fault& f) { f.delay = 300ms; }));
  const auto sent = std::chrono::steady_clock::now();
  const auto reply = client.exchange(kVersion);
  const auto waited = std::chrono::steady_clock::now() - sent;
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->bytes, kVersionReply);
  // Sets a lower bound alone, because a busy machine may add any amount of time on top.
  EXPECT_GE(waited, 300ms);
}

// Three pieces have two gaps between them, so the least time is 100 ms of delay plus 2 * 100 ms,
// which makes 300 ms.
TEST_F(Faults, SplitWithGapsAndDelayStillReassembles) {
  fixture.sim.set_fault(std::nullopt, with([](Fault& f) {
                          f.delay = 100ms;
                          f.split = 3;
                          f.gap = 100ms;
                        }));
  const auto sent = std::chrono::steady_clock::now();
  const auto reply = client.exchange(kVersion);
  const auto waited = std::chrono::steady_clock::now() - sent;
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->bytes, kVersionReply);
  EXPECT_GE(waited, 300ms);
}

// A limit of 0 closes before the first reply byte. The new connection sends the other command,
// because the fault on 0x22 is still set and would close it as well.
TEST_F(Faults, CloseDropsTheConnectionButNotTheServer) {
  fixture.sim.set_fault(0x22, with([](Fault& f) { f.close_after = 0; }));
  client.send(kVersion);
  bool eof = false;
  EXPECT_TRUE(client.read_to_eof(eof).empty());
  EXPECT_TRUE(eof);

  RawClient next = fixture.connect(Link::kTcp);
  const auto reply = next.exchange(kErrorQuery);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->bytes, kErrorQueryReply);
}

// The limit counts bytes of the reply and not pieces, so 0B FF 04 arrives before the close even
// though the reply is also split.
TEST_F(Faults, CloseAfterSendsThatManyBytesFirst) {
  fixture.sim.set_fault(0x22, with([](Fault& f) {
                          f.close_after = 3;
                          f.split = 2;
                        }));
  client.send(kVersion);
  bool eof = false;
  EXPECT_EQ(client.read_to_eof(eof), Bytes(kVersionReply.begin(), kVersionReply.begin() + 3));
  EXPECT_TRUE(eof);
}

// The terminal line stays open after the cut, so the next reply follows the fragment directly: 3 +
// 5 = 8 bytes.
TEST_F(Faults, CloseOverThePtyCutsTheReplyAndKeepsTheLine) {
  fixture.sim.set_fault(0x22, with([](Fault& f) { f.close_after = 3; }));
  RawClient pty = fixture.connect(Link::kPty);
  pty.send(kVersion);
  pty.send(kErrorQuery);
  Bytes expected(kVersionReply.begin(), kVersionReply.begin() + 3);
  expected.insert(expected.end(), kErrorQueryReply.begin(), kErrorQueryReply.end());
  EXPECT_EQ(pty.read_bytes(expected.size()), expected);
}

TEST_F(Faults, CannedReplyGoesOutAsGivenInsideTheWrappers) {
  // A checksum that does not add up and an address the request never used: both left alone.
  const Bytes canned{0x0B, 0x07, 0x02, 0x00, 0x00};
  // The lambda may capture canned by reference because with() runs it before returning.
  fixture.sim.set_fault(0x21, with([&](Fault& f) {
                          f.reply = canned;
                          f.garbage = {0xFF};
                          f.extra = {0x0B, 0x55};
                          f.split = 3;
                        }));
  client.send(encode_command(0xFF, 0x21));
  const Bytes expected{0xFF, 0x0B, 0x07, 0x02, 0x00, 0x00, 0x0B, 0x55};
  EXPECT_EQ(client.read_bytes(expected.size()), expected);
  // The model still ran the command behind the canned reply.
  EXPECT_EQ(fixture.sim.model().reset_count(), 1U);
  // The eight bytes read above took everything the faulty reply sent, so the stream stands at the
  // start of the next one.
  EXPECT_EQ(client.exchange(kErrorQuery).value().bytes, kErrorQueryReply);
}

// The rule for a single command replaces the general one as a whole and is not merged with it, so
// an empty Fault exempts 0x22 while 0x3E still gets status 9.
TEST_F(Faults, CommandFaultOverridesTheAllCommandsFault) {
  fixture.sim.set_fault(std::nullopt, with([](Fault& f) { f.status = 9; }));
  fixture.sim.set_fault(0x22, Fault{});
  EXPECT_EQ(client.exchange(kVersion).value().bytes, kVersionReply);
  EXPECT_EQ(client.exchange(kErrorQuery).value().bytes, encode_reply(0xFF, 9));
}

// Sets a general fault and one for a single command, since clearing has to remove both kinds.
TEST_F(Faults, ClearFaultsRestoresCleanReplies) {
  fixture.sim.set_fault(std::nullopt, with([](Fault& f) { f.status = 9; }));
  fixture.sim.set_fault(0x22, with([](Fault& f) { f.silent = true; }));
  fixture.sim.clear_faults();
  EXPECT_EQ(client.exchange(kVersion).value().bytes, kVersionReply);
  EXPECT_EQ(client.exchange(kErrorQuery).value().bytes, kErrorQueryReply);
}

}  // namespace
}  // namespace quennet::sim::test
