/*
 * Pins down the wire format shared by the encoder, the checksum and the stream parser: header,
 * address, length, code, data, checksum. The encoder is held to literal bytes, and later tests
 * build their streams from its output. A FrameParser keeps unfinished bytes between feed() calls,
 * so each parser test starts with a fresh one.
 */
#include <quennet/sim/frame_codec.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace quennet::sim {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(FrameEncoder, ProducesTheKnownFrames) {
  // The length byte counts what follows it, that is code, data and checksum: 2 without data, 4
  // with two data bytes. The checksum brings the sum of the frame to 0 modulo 256: 0x0A + 0xFF +
  // 0x02 + 0x22 = 0x12D, and 0x100 - 0x2D = 0xD3.
  EXPECT_EQ(encode_command(0xFF, 0x22), (Bytes{0x0A, 0xFF, 0x02, 0x22, 0xD3}));
  EXPECT_EQ(encode_reply(0xFF, 0x00), (Bytes{0x0B, 0xFF, 0x02, 0x00, 0xF4}));
  EXPECT_EQ(encode_reply(0xFF, 0x00, Bytes{0x01, 0x02}), (Bytes{0x0B, 0xFF, 0x04, 0x00, 0x01, 0x02, 0xEF}));
}

TEST(FrameEncoder, FillsTheLengthByteUpToItsLimit) {
  const Bytes full = encode_command(0x01, 0x30, Bytes(kMaxFrameData, 0xAA));
  EXPECT_EQ(full.size(), kMaxFrameSize);
  EXPECT_EQ(full[2], 0xFF);
  EXPECT_TRUE(checksum_ok(full));
  // One data byte more would need a length of 256, which does not fit the length byte.
  EXPECT_THROW(encode_command(0x01, 0x30, Bytes(kMaxFrameData + 1)), std::length_error);
}

TEST(Checksum, EveryByteOfTheFrameCounts) {
  const Bytes frame{0x0B, 0xFF, 0x04, 0x00, 0x01, 0x02, 0xEF};
  ASSERT_TRUE(checksum_ok(frame));
  for (std::size_t i = 0; i < frame.size(); ++i) {
    Bytes broken = frame;
    // Flipping this bit moves the sum by 16 up or down, never by a multiple of 256, so it must
    // show at each position.
    broken[i] ^= 0x10;
    EXPECT_FALSE(checksum_ok(broken)) << "byte " << i;
  }
  EXPECT_EQ(checksum(Bytes{0x0A, 0xFF, 0x02, 0x22}), 0xD3);
}

TEST(FrameParser, WholeFrameInOneRead) {
  FrameParser parser;
  const auto frames = parser.feed(Bytes{0x0A, 0xFF, 0x03, 0x24, 0x6F, 0x61});
  ASSERT_EQ(frames.size(), 1U);
  EXPECT_TRUE(frames[0].checksum_ok);
  EXPECT_EQ(frames[0].address(), 0xFF);
  EXPECT_EQ(frames[0].code(), 0x24);
  EXPECT_EQ(Bytes(frames[0].data().begin(), frames[0].data().end()), Bytes{0x6F});
  EXPECT_EQ(parser.pending(), 0U);
}

TEST(FrameParser, FrameInSingleBytesCompletesOnTheLastOne) {
  const Bytes frame = encode_command(0x05, 0x2C, Bytes(14, 0x11));
  FrameParser parser;
  for (std::size_t i = 0; i + 1 < frame.size(); ++i) {
    EXPECT_TRUE(parser.feed(Bytes{frame[i]}).empty()) << "byte " << i;
  }
  const auto frames = parser.feed(Bytes{frame.back()});
  ASSERT_EQ(frames.size(), 1U);
  EXPECT_EQ(frames[0].bytes, frame);
}

TEST(FrameParser, SeveralFramesAndASplitOneInOneStream) {
  const Bytes first = encode_command(0xFF, 0x22);
  const Bytes second = encode_command(0x01, 0x23, Bytes{0x6F, 0x20});
  Bytes stream = first;
  stream.insert(stream.end(), second.begin(), second.end());
  // The stream ends with two of the five bytes of a third frame; pending() reports them and the
  // next feed() completes them.
  stream.insert(stream.end(), first.begin(), first.begin() + 2);

  FrameParser parser;
  const auto frames = parser.feed(stream);
  ASSERT_EQ(frames.size(), 2U);
  EXPECT_EQ(frames[0].bytes, first);
  EXPECT_EQ(frames[1].bytes, second);
  EXPECT_EQ(parser.pending(), 2U);
  const auto rest = parser.feed(Bytes(first.begin() + 2, first.end()));
  ASSERT_EQ(rest.size(), 1U);
  EXPECT_EQ(rest[0].bytes, first);
}

TEST(FrameParser, ResynchronisesAfterGarbage) {
  // Noise, a reply header (wrong direction), and a command header with an impossible length.
  Bytes stream{0x00, 0xFF, 0x0B, 0x13, 0x0A, 0x00, 0x01};
  const Bytes frame = encode_command(0xFF, 0x22);
  stream.insert(stream.end(), frame.begin(), frame.end());

  FrameParser parser;
  const auto frames = parser.feed(stream);
  ASSERT_EQ(frames.size(), 1U);
  EXPECT_EQ(frames[0].bytes, frame);
  // Four bytes of noise and the three from 0x0A on: a length of 1 is below the minimum of 2.
  EXPECT_EQ(parser.skipped(), 7U);
}

TEST(FrameParser, BadChecksumFrameIsTakenWholeAndFlagged) {
  Bytes corrupt = encode_command(0xFF, 0x24, Bytes{0x6F});
  // Only the checksum changes, so the length still tells where the next frame starts.
  corrupt.back() ^= 0x01;
  const Bytes good = encode_command(0xFF, 0x22);
  Bytes stream = corrupt;
  stream.insert(stream.end(), good.begin(), good.end());

  FrameParser parser;
  const auto frames = parser.feed(stream);
  ASSERT_EQ(frames.size(), 2U);
  EXPECT_EQ(frames[0].bytes, corrupt);
  EXPECT_FALSE(frames[0].checksum_ok);
  EXPECT_EQ(frames[1].bytes, good);
  EXPECT_TRUE(frames[1].checksum_ok);
}

TEST(FrameParser, ReplyParserSkipsCommandFrames) {
  const Bytes command = encode_command(0xFF, 0x22);
  const Bytes reply = encode_reply(0xFF, 0x00, Bytes{0x01, 0x02});
  Bytes stream = command;
  stream.insert(stream.end(), reply.begin(), reply.end());

  // The command holds no 0x0B, so nothing in it can pass for the start of a reply.
  FrameParser parser(kReplyHeader);
  const auto frames = parser.feed(stream);
  ASSERT_EQ(frames.size(), 1U);
  EXPECT_EQ(frames[0].bytes, reply);
}

}  // namespace
}  // namespace quennet::sim
