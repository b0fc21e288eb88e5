// The C++ face against the simulator, over TCP and a serial port: typed results, errors that
// name their step, a write of several frames that stops part way, and links that own their
// handles.
#include "simulated_reader.h"

#include <quennet/reader.hpp>

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <system_error>
#include <utility>

namespace quennet {
namespace {

using namespace testing_support;
namespace command = sim::command;

class Face : public testing::TestWithParam<LinkKind> {
 protected:
  void SetUp() override { ASSERT_EQ(simulated.open_result(), QUENNET_OK); }

  sim::ReaderModel& model() { return simulated.sim.model(); }
  quennet::reader& reader() { return simulated.reader(); }

  // The reader stops answering `code` after `answered` frames of it.
  void go_silent_after(std::uint8_t code, std::size_t answered) {
    sim::Fault fault;
    fault.silent_after = answered;
    simulated.sim.set_fault(code, fault);
  }
  // The reader answers `code` with status `status` and no data.
  void refuse(std::uint8_t code, std::uint8_t status) {
    sim::Fault fault;
    fault.status = status;
    simulated.sim.set_fault(code, fault);
  }

  SimulatedReader simulated{GetParam()};
};

TEST_P(Face, ReadsTypedResults) {
  model().set_version({3, 7});
  const firmware_version version = reader().version();
  EXPECT_EQ(version.major, 3);
  EXPECT_EQ(version.minor, 7);

  const mac_address mac = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
  for (std::size_t at = 0; at < mac.size(); ++at)
    model().set_parameter(static_cast<std::uint8_t>(QUENNET_PARAM_MAC + at), mac[at]);
  EXPECT_EQ(reader().mac(), mac);
}

TEST_P(Face, WritesAndReadsBackTheSettings) {
  const mac_address mac = {0x02, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE};
  reader().set_mac(mac);
  EXPECT_EQ(reader().mac(), mac);

  const network_block block{{10, 0, 0, 7}, {255, 255, 0, 0}, {10, 0, 0, 1}, {0x12, 0x34}};
  reader().set_network(block);
  const network_block back = reader().network();
  EXPECT_EQ(back.ip, block.ip);
  EXPECT_EQ(back.mask, block.mask);
  EXPECT_EQ(back.gateway, block.gateway);
  EXPECT_EQ(back.value16, block.value16);

  // The port's number, whatever the byte order in parameter memory (least significant first).
  reader().set_destination({{127, 0, 0, 9}, 0x1F90});
  EXPECT_EQ(model().parameter(sim::parameter::kDestinationPort), 0x90);
  EXPECT_EQ(model().parameter(sim::parameter::kDestinationPort + 1), 0x1F);
  const destination to = reader().destination_address();
  EXPECT_EQ(to.ip, (ipv4_address{127, 0, 0, 9}));
  EXPECT_EQ(to.port, 0x1F90);

  const std::size_t resets = model().reset_count();
  reader().reset();
  EXPECT_EQ(model().reset_count(), resets + 1);
}

TEST_P(Face, AFailureThrowsWithItsStepAndFunction) {
  refuse(command::kVersion, 5);
  try {
    reader().version();
    FAIL() << "no error";
  } catch (const quennet::error& e) {
    EXPECT_EQ(e.code(), make_error_code(QUENNET_ERR_REPLY));
    EXPECT_EQ(&e.code().category(), &category());
    EXPECT_STREQ(e.code().category().name(), "quennet");
    EXPECT_STREQ(e.step(), "version read");
    EXPECT_STREQ(e.function(), "Config_GetLocatorVersion");
    EXPECT_EQ(e.progress().total, 0u);
    EXPECT_EQ(std::string(e.what()),
              std::string("version read failed (Config_GetLocatorVersion): ") + Quennet_ResultText(QUENNET_ERR_REPLY));
  }
}

TEST_P(Face, ANonThrowingFormSetsTheCodeAndReturnsZero) {
  model().set_version({3, 7});
  std::error_code ec = make_error_code(QUENNET_ERR_SEND);
  EXPECT_EQ(reader().version(ec).major, 3);
  EXPECT_FALSE(ec);

  sim::Fault bad_checksum;
  bad_checksum.bad_checksum = true;
  simulated.sim.set_fault(command::kVersion, bad_checksum);
  const firmware_version failed = reader().version(ec);
  EXPECT_EQ(ec, make_error_code(QUENNET_ERR_CHECKSUM));
  EXPECT_EQ(failed.major, 0);
  EXPECT_EQ(failed.minor, 0);
}

// The MAC goes one byte per exchange: a reader that goes silent after three of them leaves
// three confirmed, the fourth sent and unanswered, and the last two never sent.
TEST_P(Face, AStoppedWriteSaysHowFarItGot) {
  const mac_address before = reader().mac();
  const mac_address mac = {0x02, 0x01, 0x02, 0x03, 0x04, 0x05};
  go_silent_after(command::kWriteParameter, 3);
  try {
    reader().set_mac(mac);
    FAIL() << "no error";
  } catch (const quennet::error& e) {
    EXPECT_EQ(e.code(), make_error_code(QUENNET_ERR_RECEIVE));
    EXPECT_STREQ(e.step(), "MAC write");
    EXPECT_STREQ(e.function(), "Parameter_SetReader");
    EXPECT_EQ(e.progress().total, 6u);
    EXPECT_EQ(e.progress().confirmed, 3u);
    EXPECT_TRUE(e.progress().unconfirmed);
  }
  const auto memory = model().parameters();
  for (std::size_t at = 0; at < 3; ++at) EXPECT_EQ(memory[QUENNET_PARAM_MAC + at], mac[at]) << at;
  for (std::size_t at = 4; at < 6; ++at) EXPECT_EQ(memory[QUENNET_PARAM_MAC + at], before[at]) << at;
}

INSTANTIATE_TEST_SUITE_P(Links, Face, testing::Values(LinkKind::Tcp, LinkKind::Pty),
                         [](const testing::TestParamInfo<LinkKind>& link) { return link_name(link.param); });

}  // namespace
}  // namespace quennet
