// Whose reply answers a command: the addressed reader's only, any reader's when the command
// goes to 255. On a line shared by several readers another reader's reply is stray input: the
// command fails as if nothing had come (201), writes nothing, and the addressed reader's own
// reply, should it follow, is dropped with the stray one instead of meeting the next command.
#include "../support/simulated_reader.h"
#include "link_test_support.h"

#include <quennet/quennet.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <tuple>

namespace quennet {
namespace {

using namespace testing_support;

constexpr std::uint8_t kVersionCode = 0x22;
constexpr int kReaderFive = 5;

// Reader 7's reply to a version request: firmware 9.9.
const Bytes kSevensVersion = {0x0B, 0x07, 0x04, 0x00, 0x09, 0x09, 0xD8};

// Replies that carry another address than 5, each whole and with a right checksum.
struct StrayCase {
  const char* name;
  Bytes reply;
};

const StrayCase kStrays[] = {
    {"SevensVersion", kSevensVersion},
    // Another reader's refusal is not this reader's: no answer, not a refused command.
    {"SevensRefusal", {0x0B, 0x07, 0x02, 0x03, 0xE9}},
    // 255 is no reader's own address: a reply carrying it does not name reader 5.
    {"AddressedToAny", {0x0B, 0xFF, 0x04, 0x00, 0x09, 0x09, 0xE0}},
};

void PrintTo(const StrayCase& row, std::ostream* out) { *out << row.name; }

std::string case_name(const testing::TestParamInfo<std::tuple<LinkKind, StrayCase>>& param_info) {
  return link_name(std::get<0>(param_info.param)) + std::get<1>(param_info.param).name;
}

class ReaderAddress : public testing::Test {
 protected:
  static sim::Fault canned(Bytes reply) {
    sim::Fault f;
    f.reply = std::move(reply);
    return f;
  }
  static int version(const SimulatedReader& reader, int reader_addr, unsigned char& major, unsigned char& minor) {
    return Config_GetLocatorVersion(reader.hCom(), reader.sock(), &major, &minor, reader_addr);
  }
};

class StrayReply : public ReaderAddress, public testing::WithParamInterface<std::tuple<LinkKind, StrayCase>> {};

TEST_P(StrayReply, IsNoAnswerToACommandForAnotherReader) {
  SimulatedReader reader(std::get<0>(GetParam()));
  ASSERT_EQ(reader.open_result(), QUENNET_OK);
  reader.sim.model().set_version({1, 2});
  reader.sim.set_fault(kVersionCode, canned(std::get<1>(GetParam()).reply));

  unsigned char major = 0xA5, minor = 0xA5;
  EXPECT_EQ(version(reader, kReaderFive, major, minor), QUENNET_ERR_RECEIVE);
  EXPECT_EQ(major, 0xA5);
  EXPECT_EQ(minor, 0xA5);

  // The line is in step again: reader 5's own reply answers the next command.
  reader.sim.clear_faults();
  ASSERT_EQ(version(reader, kReaderFive, major, minor), QUENNET_OK);
  EXPECT_EQ(major, 1);
  EXPECT_EQ(minor, 2);
}

INSTANTIATE_TEST_SUITE_P(BothLinks, StrayReply,
                         testing::Combine(testing::Values(LinkKind::Tcp, LinkKind::Pty), testing::ValuesIn(kStrays)),
                         case_name);

class Addressing : public ReaderAddress, public testing::WithParamInterface<LinkKind> {
 protected:
  void SetUp() override {
    ASSERT_EQ(reader_.open_result(), QUENNET_OK);
    reader_.sim.model().set_version({1, 2});
  }
  SimulatedReader reader_{GetParam()};
};

TEST_P(Addressing, AnyReadersReplyAnswersACommandTo255) {
  reader_.sim.set_fault(kVersionCode, canned(kSevensVersion));
  unsigned char major = 0, minor = 0;
  ASSERT_EQ(version(reader_, 255, major, minor), QUENNET_OK);
  EXPECT_EQ(major, 9);
  EXPECT_EQ(minor, 9);
}

TEST_P(Addressing, AReaderWithAnAddressOfItsOwnAnswersItAnd255) {
  reader_.sim.set_address(std::uint8_t{7});
  // The address's low byte is what travels, and what the reply is held to.
  for (const int reader_addr : {7, 0x107, 255}) {
    unsigned char major = 0, minor = 0;
    ASSERT_EQ(version(reader_, reader_addr, major, minor), QUENNET_OK) << reader_addr;
    EXPECT_EQ(major, 1);
    EXPECT_EQ(minor, 2);
  }
}

// Reader 7's reply comes first and reader 5's own 300 ms after it. Both go: taken by the next
// command, reader 5's late version reply would be refused as too short for the network block.
TEST_P(Addressing, TheAddressedReadersReplyAfterAStrayOneIsDroppedWithIt) {
  Bytes both = kSevensVersion;
  const Bytes fives = {0x0B, 0x05, 0x04, 0x00, 0x01, 0x02, 0xE9};
  both.insert(both.end(), fives.begin(), fives.end());
  sim::Fault stray_then_own = canned(both);
  stray_then_own.split = 2;
  stray_then_own.gap = 300ms;
  reader_.sim.set_fault(kVersionCode, stray_then_own);

  unsigned char major = 0xA5, minor = 0xA5;
  EXPECT_EQ(version(reader_, kReaderFive, major, minor), QUENNET_ERR_RECEIVE);
  EXPECT_EQ(major, 0xA5);

  unsigned char ip[4] = {}, mask[4] = {}, gateway[4] = {}, value16[2] = {};
  ASSERT_EQ(Config_GetIntrnetAccess(reader_.hCom(), reader_.sock(), ip, mask, gateway, value16, kReaderFive),
            QUENNET_OK);
  const sim::NetworkBlock block = reader_.sim.model().network_block();
  EXPECT_TRUE(std::equal(block.ip.begin(), block.ip.end(), ip));
  EXPECT_TRUE(std::equal(block.gateway.begin(), block.gateway.end(), gateway));
}

// The exchange exports hold a reply to the frame's own address byte too, and leave the stray
// reply in the buffer as it came, for the caller to see whose it was.
TEST_P(Addressing, TheExchangeExportsTakeOnlyTheAddressedReadersReply) {
  reader_.sim.set_fault(kVersionCode, canned(kSevensVersion));
  const auto exchange = [&](Bytes frame, ReplyBuffer& reply) {
    const int size = static_cast<int>(frame.size());
    return GetParam() == LinkKind::Tcp ? Socket_SendAndRecv(reader_.sock(), frame.data(), reply.data(), size)
                                       : Serial_SendAndRecv(reader_.hCom(), frame.data(), reply.data(), size);
  };
  ReplyBuffer to_five(0xAA);
  EXPECT_EQ(exchange(command(kVersionCode, {}, kReaderFive), to_five), QUENNET_ERR_RECEIVE);
  EXPECT_EQ(to_five.head(7), kSevensVersion);
  ReplyBuffer to_any(0xAA);
  EXPECT_EQ(exchange(command(kVersionCode), to_any), QUENNET_OK);
  EXPECT_EQ(to_any.head(7), kSevensVersion);
}

INSTANTIATE_TEST_SUITE_P(BothLinks, Addressing, testing::Values(LinkKind::Tcp, LinkKind::Pty),
                         [](const testing::TestParamInfo<LinkKind>& param_info) {
                           return link_name(param_info.param);
                         });

}  // namespace
}  // namespace quennet
