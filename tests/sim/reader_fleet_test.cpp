// The fleet of readers on one event loop: consecutive ports, a memory per reader, and the
// fault plans (delays, splits, closes) carried out per connection without holding up the rest.
#include <quennet/sim/frame_codec.h>
#include <quennet/sim/reader_fleet.h>

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "raw_client.h"

namespace quennet::sim::test {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

const Bytes kVersion = encode_command(0xFF, command::kVersion);

TEST(ReaderFleet, ReadersOnConsecutivePortsEachWithItsOwnMemory) {
  ReaderFleet fleet(3);
  for (std::uint8_t i = 0; i < 3; ++i) fleet.model(i).set_version({1, i});
  const std::uint16_t first = fleet.start();
  for (std::uint8_t i = 0; i < 3; ++i) {
    RawClient client = RawClient::tcp(static_cast<std::uint16_t>(first + i));
    EXPECT_EQ(client.exchange(kVersion).value().bytes, encode_reply(0xFF, 0, Bytes{1, i})) << int{i};
  }
  // A write on one reader stays in that reader.
  RawClient second = RawClient::tcp(static_cast<std::uint16_t>(first + 1));
  ASSERT_EQ(second.exchange(encode_command(0xFF, command::kWriteParameter, Bytes{7, 0x5A})).value().bytes,
            encode_reply(0xFF, 0));
  EXPECT_EQ(fleet.model(1).parameter(7), 0x5A);
  EXPECT_EQ(fleet.model(0).parameter(7), 0);
  EXPECT_EQ(fleet.model(2).parameter(7), 0);
}

TEST(ReaderFleet, OneConnectionAnswersItsFramesInOrderAndSeveralAtOnce) {
  ReaderFleet fleet(2);
  const std::uint16_t first = fleet.start();
  RawClient client = RawClient::tcp(first);
  // Two frames in one write: two replies, in order.
  Bytes both = encode_command(0xFF, command::kVersion);
  const Bytes status = encode_command(0xFF, command::kGetReaderStatus);
  both.insert(both.end(), status.begin(), status.end());
  client.send(both);
  EXPECT_EQ(client.read_reply().value().code(), 0);
  EXPECT_EQ(client.read_reply().value().bytes, encode_reply(0xFF, 0, Bytes{0}));
  // A second connection to the same reader is served beside the first.
  RawClient other = RawClient::tcp(first);
  EXPECT_TRUE(other.exchange(kVersion).has_value());
  EXPECT_TRUE(client.exchange(kVersion).has_value());
}

TEST(ReaderFleet, ADelayedReaderHoldsUpNoOther) {
  ReaderFleet fleet(2);
  Fault slow;
  slow.delay = 1500ms;
  fleet.set_fault(0, command::kVersion, slow);
  const std::uint16_t first = fleet.start();
  RawClient delayed = RawClient::tcp(first);
  RawClient prompt = RawClient::tcp(static_cast<std::uint16_t>(first + 1));
  delayed.send(kVersion);
  ASSERT_TRUE(prompt.exchange(kVersion).has_value());
  // The other reader answered while this one's reply was still waiting out its delay.
  EXPECT_TRUE(delayed.read_bytes(1, 0ms).empty());
  EXPECT_EQ(delayed.read_reply().value().bytes, encode_reply(0xFF, 0, Bytes{1, 2}));
}

TEST(ReaderFleet, SplitRepliesArriveInPiecesAndCloseFaultsEndTheConnection) {
  ReaderFleet fleet(2);
  Fault split;
  split.split = 2;
  split.gap = 300ms;
  fleet.set_fault(0, std::nullopt, split);
  Fault close;
  close.close_after = 0;
  fleet.set_fault(1, command::kVersion, close);
  const std::uint16_t first = fleet.start();

  RawClient pieces = RawClient::tcp(first);
  pieces.send(kVersion);
  const Bytes head = pieces.read_bytes(7, 150ms);
  EXPECT_GT(head.size(), 0U);
  EXPECT_LT(head.size(), 7U);
  const Bytes rest = pieces.read_bytes(7 - head.size());
  Bytes whole = head;
  whole.insert(whole.end(), rest.begin(), rest.end());
  EXPECT_EQ(whole, encode_reply(0xFF, 0, Bytes{1, 2}));

  RawClient closed = RawClient::tcp(static_cast<std::uint16_t>(first + 1));
  closed.send(kVersion);
  bool eof = false;
  EXPECT_TRUE(closed.read_to_eof(eof).empty());
  EXPECT_TRUE(eof);
}

TEST(ReaderFleet, ReadersOnConsecutiveLoopbackAddressesShareOnePort) {
  constexpr std::uint32_t kFirst = 0x7F000A01;  // 127.0.10.1
  ReaderFleet fleet(3);
  for (std::uint8_t i = 0; i < 3; ++i) fleet.model(i).set_version({2, i});
  std::vector<std::string> traced;
  std::mutex traced_mutex;
  fleet.set_trace_sink([&](std::string_view line) {
    std::lock_guard lock(traced_mutex);
    traced.emplace_back(line);
  });
  const std::uint16_t port = fleet.start_on_hosts(kFirst);
  ASSERT_NE(port, 0);
  for (std::uint8_t i = 0; i < 3; ++i) {
    RawClient client = RawClient::tcp(port, kFirst + i);
    EXPECT_EQ(client.exchange(kVersion).value().bytes, encode_reply(0xFF, 0, Bytes{2, i})) << int{i};
  }
  // The address after the last has no listener: it refuses, as an empty address of a LAN does.
  EXPECT_THROW(RawClient::tcp(port, kFirst + 3), std::runtime_error);
  fleet.stop();
  std::lock_guard lock(traced_mutex);
  ASSERT_FALSE(traced.empty());
  EXPECT_EQ(traced.front().rfind("127.0.10.1 rx ", 0), 0U) << traced.front();
  EXPECT_EQ(traced.back().rfind("127.0.10.3 tx ", 0), 0U) << traced.back();
}

TEST(ReaderFleet, ReadersOnAddressesNameTheAddressWhosePortIsTakenAndStayInLoopback) {
  constexpr std::uint32_t kFirst = 0x7F000B01;  // 127.0.11.1
  ReaderFleet taker(1);
  const std::uint16_t port = taker.start_on_hosts(kFirst + 1);
  ReaderFleet fleet(2);
  try {
    fleet.start_on_hosts(kFirst, port);
    ADD_FAILURE() << "started on a port taken on its second address";
  } catch (const std::system_error& error) {
    EXPECT_EQ(std::string(error.what()), "127.0.11.2:" + std::to_string(port) + ": Address already in use");
  }
  // Nothing of the failed start is left listening on the first address.
  EXPECT_THROW(RawClient::tcp(port, kFirst), std::runtime_error);
  // Without a port, one free on both is found.
  EXPECT_NE(fleet.start_on_hosts(kFirst), 0);
  EXPECT_THROW(ReaderFleet(2).start_on_hosts(0x7FFFFFFF), std::system_error);
  EXPECT_THROW(ReaderFleet(1).start_on_hosts(0x0A000001), std::system_error);
}

TEST(ReaderFleet, StopsWithConnectionsOpenAndStartsAgain) {
  ReaderFleet fleet(1);
  const std::uint16_t first = fleet.start();
  RawClient client = RawClient::tcp(first);
  ASSERT_TRUE(client.exchange(kVersion).has_value());
  fleet.stop();
  bool eof = false;
  client.read_to_eof(eof);
  EXPECT_TRUE(eof);
  EXPECT_THROW(ReaderFleet(0), std::invalid_argument);
  const std::uint16_t again = fleet.start(first);
  EXPECT_EQ(again, first);
  EXPECT_TRUE(RawClient::tcp(again).exchange(kVersion).has_value());
}

}  // namespace
}  // namespace quennet::sim::test
