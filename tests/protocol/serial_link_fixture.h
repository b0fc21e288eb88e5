// The serial link fixture: a simulated reader on the platform's serial side and the library's
// link to it, opened at 115200 Bd.
#pragma once

#include "link_test_support.h"
#include "test_platform.h"

#include <quennet/quennet.h>

#include <optional>
#include <string>

namespace quennet::testing_support {

class SerialLink : public testing::Test {
 protected:
  void SetUp() override {
    serial_side_.emplace(sim_);
    path_ = serial_side_->port();
    ASSERT_EQ(Serial_OpenSeries(&handle_, path_.c_str(), 115200), QUENNET_OK);
    ASSERT_GT(handle_, 2);
  }
  void TearDown() override {
    if (handle_ > 0) {
      EXPECT_EQ(Serial_CloseSeries(handle_), QUENNET_SERIAL_CLOSED);
    }
  }

  // The frame is passed as the library sees it: the exchange writes its checksum.
  int exchange(Bytes& frame, ReplyBuffer& reply) {
    return Serial_SendAndRecv(handle_, frame.data(), reply.data(), static_cast<int>(frame.size()));
  }
  int exchange(Bytes&& frame, ReplyBuffer& reply) { return exchange(frame, reply); }
  int exchange(Bytes&& frame) {
    ReplyBuffer reply;
    return exchange(frame, reply);
  }
  void expect_version_reply() {
    ReplyBuffer reply;
    ASSERT_EQ(exchange(command(0x22), reply), QUENNET_OK);
    EXPECT_EQ(reply.head(7), kVersionReply);
  }

  sim::Simulator sim_;
  std::optional<SerialSide> serial_side_;
  std::string path_;
  QuennetHandle handle_ = 0;
};

}  // namespace quennet::testing_support
