// The serial link fixture: a simulated reader on the platform's serial side and the library's
// link to it, opened at 115200 Bd; and the check that a link carries every byte value.
#pragma once

#include "link_test_support.h"
#include "test_platform.h"

#include <quennet/quennet.h>

#include <array>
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

// The earlier states of a port that the line-settings tables set before the library opens it;
// each platform's test says how it makes them.
inline constexpr const char* kEarlierPortStates[] = {"xon-xoff", "7e2-9600", "cooked", "parity-check"};

inline std::string earlier_state_name(const testing::TestParamInfo<const char*>& info) {
  std::string name = info.param;
  for (char& c : name) c = c == '-' ? '_' : c;
  return name;
}

// The byte values that a port left with flow control, line editing, translation or parity
// marking would swallow or change (XON, XOFF, CR, LF, NUL, 0xFF) cross the open link unchanged:
// in a request (the network block written to the reader) and in its reply (the block read back).
inline void expect_every_byte_crosses(QuennetHandle handle, sim::Simulator& sim) {
  const std::array<unsigned char, 4> ip{0x11, 0x13, 0x0D, 0x0A};
  const std::array<unsigned char, 4> mask{0x00, 0xFF, 0x11, 0x13};
  const std::array<unsigned char, 4> gateway{0x0A, 0x0D, 0xFF, 0x00};
  const std::array<unsigned char, 2> value16{0x13, 0x11};
  ASSERT_EQ(Config_SetIntrnetAccess(handle, 0, ip.data(), mask.data(), gateway.data(), value16.data(), 255), QUENNET_OK);
  const sim::NetworkBlock stored = sim.model().network_block();
  EXPECT_EQ(stored.ip, ip);
  EXPECT_EQ(stored.mask, mask);
  EXPECT_EQ(stored.gateway, gateway);
  EXPECT_EQ(stored.value16, 0x1311);

  std::array<unsigned char, 4> ip_read{}, mask_read{}, gateway_read{};
  std::array<unsigned char, 2> value16_read{};
  ASSERT_EQ(Config_GetIntrnetAccess(handle, 0, ip_read.data(), mask_read.data(), gateway_read.data(),
                                    value16_read.data(), 255),
            QUENNET_OK);
  EXPECT_EQ(ip_read, ip);
  EXPECT_EQ(mask_read, mask);
  EXPECT_EQ(gateway_read, gateway);
  EXPECT_EQ(value16_read, value16);
}

}  // namespace quennet::testing_support
