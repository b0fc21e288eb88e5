/*
 * Tables of whole frames and replies, written out byte by byte, pin the frame layout and the
 * checksum rule without opening a link. Composing takes two steps in a fixed order: compose lays
 * down the bytes with a zero checksum, then fill_checksum completes the frame. In the other
 * direction, validate_reply gets the whole reply buffer and learns from the length byte how far to
 * sum.
 */
#include "frame.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace quennet::frame {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The third byte counts code, data and checksum, so a frame is three bytes longer than it says.
// The checksum brings the sum to 0 modulo 256: 0x0A + 0xFF + 0x02 + 0x22 is 0x12D, and 0xD3 makes
// it 0x200.
struct ComposeCase {
  const char* name;
  std::uint8_t reader_addr;
  std::uint8_t code;
  Bytes data;
  Bytes expected;  // with the checksum filled in
};

const ComposeCase kComposeCases[] = {
    {"version", 0xFF, 0x22, {}, {0x0A, 0xFF, 0x02, 0x22, 0xD3}},
    {"reset", 0xFF, 0x21, {}, {0x0A, 0xFF, 0x02, 0x21, 0xD4}},
    {"network_block", 0xFF, 0x2B, {}, {0x0A, 0xFF, 0x02, 0x2B, 0xCA}},
    {"read_parameter_176", 0xFF, 0x24, {0xB0}, {0x0A, 0xFF, 0x03, 0x24, 0xB0, 0x20}},
    {"baud_code_0", 0xFF, 0x20, {0x00}, {0x0A, 0xFF, 0x03, 0x20, 0x00, 0xD4}},
    // The sum of the preceding bytes is 0x100: the checksum is 0, not 0x100.
    {"checksum_zero", 0x01, 0xF2, {0x00}, {0x0A, 0x01, 0x03, 0xF2, 0x00, 0x00}},
};

class Compose : public testing::TestWithParam<ComposeCase> {};

TEST_P(Compose, LeavesChecksumZeroUntilFilled) {
  const ComposeCase& c = GetParam();
  std::array<std::uint8_t, kMaxFrameSize> buffer{};
  // With the marker in place, a zero in the checksum byte can only come from compose itself.
  buffer.fill(0xEE);
  const std::size_t size = compose(buffer, c.reader_addr, c.code, c.data);
  ASSERT_EQ(size, c.expected.size());
  EXPECT_EQ(buffer[size - 1], 0);
  fill_checksum(std::span(buffer).first(size));
  EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + static_cast<long>(size)), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Frames, Compose, testing::ValuesIn(kComposeCases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// Fourteen data bytes give 14 + 5 = 19 in all and a length byte of 16. The bytes before the
// checksum add up to 2013, 0xDD modulo 256, which leaves 0x23.
TEST(Compose, NetworkBlockWriteFrame) {
  const Bytes block = {0xC0, 0xA8, 0x01, 0x64, 0xFF, 0xFF, 0xFF, 0x00,
                       0xC0, 0xA8, 0x01, 0x01, 0x00, 0x64};
  std::array<std::uint8_t, 19> frame{};
  ASSERT_EQ(compose(frame, 0xFF, 0x2C, block), 19u);
  fill_checksum(frame);
  EXPECT_EQ(frame[2], 0x10);
  EXPECT_EQ(frame[18], 0x23);
}

struct ValidateCase {
  const char* name;
  Bytes reply;  // the rest of the 1024-byte buffer is zero
  int expected;
};

// The longest reply a length byte can announce: 3 + 255 = 258 bytes, checksum at index 257.
// Flipping its lowest bit moves the sum by exactly one, so the wrong variant cannot add up by
// chance.
Bytes long_reply(bool correct_checksum) {
  Bytes reply(258);
  reply[0] = 0x0B;
  reply[1] = 0xFF;
  reply[2] = 0xFF;
  for (std::size_t i = 3; i < 257; ++i) reply[i] = static_cast<std::uint8_t>(i * 7);
  reply[257] = checksum_of(std::span(reply).first(257));
  if (!correct_checksum) reply[257] ^= 0x01;
  return reply;
}

const ValidateCase kValidateCases[] = {
    {"status_only", {0x0B, 0xFF, 0x02, 0x00, 0xF4}, QUENNET_OK},
    {"address_byte_changed", {0x0B, 0x01, 0x02, 0x00, 0xF4}, QUENNET_ERR_CHECKSUM},
    {"checksum_byte_changed", {0x0B, 0xFF, 0x02, 0x00, 0xF5}, QUENNET_ERR_CHECKSUM},
    // The status is the exchange's business; validation looks at the sum alone.
    {"status_1_correct_sum", {0x0B, 0xFF, 0x02, 0x01, 0xF3}, QUENNET_OK},
    {"version_reply", {0x0B, 0xFF, 0x04, 0x00, 0x01, 0x02, 0xEF}, QUENNET_OK},
    // L = 0: bytes 0 .. 2 must add up to 0 on their own.
    {"length_zero", {0x0B, 0xF5, 0x00}, QUENNET_OK},
    {"all_zero_buffer", {}, QUENNET_OK},
    {"length_255", long_reply(true), QUENNET_OK},
    {"length_255_wrong_sum", long_reply(false), QUENNET_ERR_CHECKSUM},
};

class Validate : public testing::TestWithParam<ValidateCase> {};

TEST_P(Validate, Reply) {
  const ValidateCase& c = GetParam();
  std::array<std::uint8_t, kReplyBufferSize> buffer{};
  std::copy(c.reply.begin(), c.reply.end(), buffer.begin());
  EXPECT_EQ(validate_reply(buffer), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Frames, Validate, testing::ValuesIn(kValidateCases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// The stray bytes lie past the reply's 258 and add up to 0xFF, so a sum over the whole buffer
// would fail, and so would one that ran a single byte too far.
TEST(Validate, LooksNoFurtherThanTheLengthByte) {
  std::array<std::uint8_t, kReplyBufferSize> buffer{};
  const Bytes reply = long_reply(true);
  std::copy(reply.begin(), reply.end(), buffer.begin());
  buffer[258] = 0x55;
  buffer[1023] = 0xAA;
  EXPECT_EQ(validate_reply(buffer), QUENNET_OK);
}

// Only zero means "no handle", so -1 still selects its link.
TEST(ChooseLink, ExactlyOneHandle) {
  EXPECT_EQ(choose_link(7, 0), Link::Serial);
  EXPECT_EQ(choose_link(0, 7), Link::Tcp);
  EXPECT_EQ(choose_link(0, 0), Link::None);
  EXPECT_EQ(choose_link(7, 8), Link::None);
  EXPECT_EQ(choose_link(-1, 0), Link::Serial);
}

}  // namespace
}  // namespace quennet::frame
