// The tool's own serial link and its six commands, against the simulator's serial side.
#include "dialog_fixture.h"

#include "tool_serial_link.h"

#include <array>
#include <chrono>

namespace velmora::testing_support {
namespace {

namespace qs = quennet::sim;
using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Each test talks over a real opened port to a simulated reader, then checks both ends: the result
// codes and out parameters the caller gets, and the frames and parameter memory the simulator
// holds. SetUp builds the serial side on the simulator before opening the handle, and the tests
// share that handle with TearDown, which closes it. Faults are set per command byte before the
// call that should meet them.
class ToolSerialLink : public testing::Test {
 protected:
  void SetUp() override {
    serial_ = std::make_unique<quennet::testing_support::SerialSide>(sim_);
    ASSERT_EQ(Com_Open(&hCom_, serial_->port().c_str(), kSerialBaud), QUENNET_OK);
    ASSERT_GT(hCom_, 2);
  }
  void TearDown() override {
    // TearDown also runs when an assertion in SetUp fails, so a handle that was never opened must
    // not reach Com_Close.
    if (hCom_ > 0) {
      EXPECT_EQ(Com_Close(hCom_), 0);
    }
  }

  // Declared before serial_, which is built on it, so that it is destroyed after it.
  qs::Simulator sim_;
  std::unique_ptr<quennet::testing_support::SerialSide> serial_;
  QuennetHandle hCom_ = 0;
};

TEST_F(ToolSerialLink, CommandsSendTheirFrames) {
  const std::uint8_t ip[] = {192, 168, 1, 200}, mask[] = {255, 255, 255, 0}, gateway[] = {192, 168, 1, 1};
  ASSERT_EQ(Com_SetIntrnetAccess(hCom_, ip, mask, gateway, 300, kReaderAddr), QUENNET_OK);
  const std::uint8_t mac[] = {0x00, 0xE0, 0x4C, 0x55, 0x48, 0x00};
  ASSERT_EQ(Com_SetParameter(hCom_, 176, 6, mac, kReaderAddr), QUENNET_OK);
  std::uint8_t wrapped[2] = {};
  ASSERT_EQ(Com_GetParameter(hCom_, 255, 2, wrapped, kReaderAddr), QUENNET_OK);
  ASSERT_EQ(Com_ResetReader(hCom_, kReaderAddr), QUENNET_OK);

  const auto frames = sim_.received_frames();
  // One frame for the network settings, six for the MAC, two for the read and one for the reset:
  // parameters travel one byte per frame.
  ASSERT_EQ(frames.size(), 1u + 6u + 2u + 1u);
  // The third byte counts what follows it, here 0x10 = 16 with the checksum. 300 goes high byte
  // first as 0x01 0x2C, and the last byte brings the sum of the whole frame to 0 modulo 256.
  EXPECT_EQ(frames[0], (Bytes{0x0A, 0xFF, 0x10, 0x2C, 0xC0, 0xA8, 0x01, 0xC8, 0xFF, 0xFF, 0xFF, 0x00, 0xC0, 0xA8,
                              0x01, 0x01, 0x01, 0x2C, 0xF6}));
  EXPECT_EQ(frames[1], (Bytes{0x0A, 0xFF, 0x04, 0x23, 0xB0, 0x00, 0x20}));
  EXPECT_EQ(frames[6][4], 181);
  EXPECT_EQ(frames[7][4], 255);
  // A two-byte read from address 255 goes on at 0, as the address is a single byte.
  EXPECT_EQ(frames[8][4], 0);
  EXPECT_EQ(frames[9], (Bytes{0x0A, 0xFF, 0x02, 0x21, 0xD4}));
  EXPECT_EQ(sim_.model().parameters()[181], 0x00);
  EXPECT_EQ(sim_.model().parameters()[177], 0xE0);
  EXPECT_EQ(sim_.model().reset_count(), 1u);
}

TEST_F(ToolSerialLink, GetsDecodeTheirReplies) {
  qs::Fault version;
  // The checksum fits: the seven bytes add up to 0x200. Version 1.5 differs from the 1.2 the
  // simulator gives by itself, so the values must come from this reply.
  version.reply = Bytes{0x0B, 0xFF, 0x04, 0x00, 0x01, 0x05, 0xEC};
  sim_.set_fault(0x22, version);
  std::uint8_t major = 0, minor = 0;
  ASSERT_EQ(Com_GetVersion(hCom_, &major, &minor, kReaderAddr), QUENNET_OK);
  EXPECT_EQ(major, 1);
  EXPECT_EQ(minor, 5);

  sim_.model().set_network_block({{10, 0, 0, 254}, {255, 255, 0, 0}, {10, 0, 0, 1}, 300});
  std::array<std::uint8_t, 4> ip{}, mask{}, gateway{};
  std::uint16_t value16 = 0;
  ASSERT_EQ(Com_GetIntrnetAccess(hCom_, ip.data(), mask.data(), gateway.data(), &value16, kReaderAddr), QUENNET_OK);
  EXPECT_EQ(ip, (std::array<std::uint8_t, 4>{10, 0, 0, 254}));
  EXPECT_EQ(mask, (std::array<std::uint8_t, 4>{255, 255, 0, 0}));
  EXPECT_EQ(gateway, (std::array<std::uint8_t, 4>{10, 0, 0, 1}));
  EXPECT_EQ(value16, 300);

  std::uint8_t mac[6] = {};
  ASSERT_EQ(Com_GetParameter(hCom_, 176, 6, mac, kReaderAddr), QUENNET_OK);
  const auto memory = sim_.model().parameters();
  EXPECT_EQ(Bytes(mac, mac + 6), Bytes(memory.begin() + 176, memory.begin() + 182));
}

// Counts of 0 and -1 are refused before anything is written to the port, which the empty frame
// list proves.
TEST_F(ToolSerialLink, RefusedArgumentsSendNothing) {
  std::uint8_t data[1] = {};
  EXPECT_NE(Com_SetParameter(hCom_, 176, 0, data, kReaderAddr), QUENNET_OK);
  EXPECT_NE(Com_GetParameter(hCom_, 176, -1, data, kReaderAddr), QUENNET_OK);
  EXPECT_EQ(Com_Close(0), QUENNET_ERR_NO_HANDLE);
  EXPECT_TRUE(sim_.received_frames().empty());
}

struct ReplyFault {
  const char* name;
  qs::Fault fault;
  int result;
};

qs::Fault make(void (*edit)(qs::Fault&)) {
  qs::Fault fault;
  edit(fault);
  return fault;
}

TEST_F(ToolSerialLink, BadRepliesFailAndLeaveTheOutParameters) {
  // All cases use one open handle, so bytes left over from a bad reply must not spoil the next
  // exchange. WrongHeader has a valid checksum, leaving its first byte as the only reason to
  // refuse it.
  const ReplyFault cases[] = {
      {"Status", make([](qs::Fault& f) { f.status = 0x01; }), QUENNET_ERR_REPLY},
      {"Checksum", make([](qs::Fault& f) { f.bad_checksum = true; }), QUENNET_ERR_CHECKSUM},
      {"WrongHeader", make([](qs::Fault& f) { f.reply = Bytes{0x0C, 0xFF, 0x04, 0x00, 0x01, 0x02, 0xEE}; }),
       QUENNET_ERR_REPLY},
      {"GarbageFirst", make([](qs::Fault& f) { f.garbage = {0xFF, 0x00}; }), QUENNET_ERR_REPLY},
      {"CutShort", make([](qs::Fault& f) { f.close_after = 5; }), QUENNET_ERR_REPLY},
      {"InPieces", make([](qs::Fault& f) { f.split = 7; f.gap = 20ms; }), QUENNET_OK},
  };
  for (const ReplyFault& c : cases) {
    SCOPED_TRACE(c.name);
    sim_.set_fault(0x22, c.fault);
    // 0xAA is neither 1 nor 2, so an out parameter written on a failed call shows up.
    std::uint8_t major = 0xAA, minor = 0xAA;
    EXPECT_EQ(Com_GetVersion(hCom_, &major, &minor, kReaderAddr), c.result);
    EXPECT_EQ(major, c.result == QUENNET_OK ? 1 : 0xAA);
    EXPECT_EQ(minor, c.result == QUENNET_OK ? 2 : 0xAA);
  }
}

TEST_F(ToolSerialLink, AShortHeaderIsABadReply) {
  qs::Fault short_header;
  // Two bytes of a three-byte header give QUENNET_ERR_REPLY, while complete silence gives
  // QUENNET_ERR_RECEIVE.
  short_header.close_after = 2;
  sim_.set_fault(0x21, short_header);
  EXPECT_EQ(Com_ResetReader(hCom_, kReaderAddr), QUENNET_ERR_REPLY);
}

TEST_F(ToolSerialLink, ASilentReaderFailsTheRunAtItsFirstUnansweredFrame) {
  qs::Fault silent_after;
  silent_after.silent_after = 2;
  sim_.set_fault(0x24, silent_after);
  std::array<std::uint8_t, 6> data;
  data.fill(0xAA);
  const auto start = Clock::now();
  EXPECT_EQ(Com_GetParameter(hCom_, 176, 6, data.data(), kReaderAddr), QUENNET_ERR_RECEIVE);
  // The header's time-out: 2000 ms for each of its 3 bytes plus 2000 ms, and no wait for a late
  // reply after it (that is the next exchange's).
  EXPECT_GT(Clock::now() - start, 7s);
  EXPECT_LT(Clock::now() - start, 8500ms);
  const auto memory = sim_.model().parameters();
  // The two bytes answered before the silence stay in the buffer. The third frame was sent but
  // unanswered, and the last three were never sent, hence three frames received.
  EXPECT_EQ(data, (std::array<std::uint8_t, 6>{memory[176], memory[177], 0xAA, 0xAA, 0xAA, 0xAA}));
  EXPECT_EQ(sim_.received_frames().size(), 3u);
}

TEST(ToolSerialOpen, ANameThatLeadsNowhereFails) {
  QuennetHandle handle = 0;
  EXPECT_EQ(Com_Open(&handle, "", kSerialBaud), QUENNET_ERR_OPEN);
  EXPECT_EQ(handle, QUENNET_INVALID_HANDLE);
}

}  // namespace
}  // namespace velmora::testing_support
