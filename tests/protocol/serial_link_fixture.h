// The serial link fixture: a simulated reader on the platform's serial side and the library's
// link to it, opened at 115200 Bd.
#pragma once

#include "link_test_support.h"
#include "test_platform.h"

#include <quennet/quennet.h>

#include <optional>
#include <string>

namespace quennet::testing_support {

class SerialLink : public LinkExchange<Serial_SendAndRecv> {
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

  sim::Simulator sim_;
  std::optional<SerialSide> serial_side_;
  std::string path_;
  QuennetHandle& handle_ = link_;
};

}  // namespace quennet::testing_support
