/*
 * Builds, on first use, the rows the protocol tests run: a call, the exact frame it must send, the
 * reply to give and a check of what the call wrote. A frame is a start byte (0x0A command, 0x0B
 * reply), reader address, length, command code or status, data and checksum. The length counts
 * what follows it, and the checksum brings the sum of the whole frame to zero modulo 256: 0x0A +
 * 0xFF + 0x02 + 0x22 is 0x12D, so 0xD3 closes it. Checks look for surviving markers as well as
 * values, which exposes writes past a result.
 */
#include "command_cases.h"

#include <quennet/sim/frame_codec.h>

#include <gtest/gtest.h>

namespace quennet::testing_support {
namespace {

// Frames the tables do not spell out are built with the simulator's own encoder, which shares
// no code with the library.
Bytes command_frame(std::uint8_t code, const Bytes& data = {}) { return sim::encode_command(0xFF, code, data); }
// Address 0xFF and status 0, the status the calls accept as success; a nonzero status makes a call
// fail with QUENNET_ERR_REPLY.
Bytes reply_frame(const Bytes& data = {}) { return sim::encode_reply(0xFF, 0, data); }

// The smallest good reply: its length of 2 covers just the status and the checksum. 0x0B + 0xFF +
// 0x02 is 0x10C, and 0xF4 brings the low byte to zero.
const Bytes kStatusOnly = {0x0B, 0xFF, 0x02, 0x00, 0xF4};
// These four bytes lead the data of the tag control, read and write frames. What follows them is
// one byte per argument, so TagControl's 0x205 goes out as 0x05.
const unsigned char kAccess[4] = {0x11, 0x22, 0x33, 0x44};

// The count byte and the records really carried are set separately, so a row can claim 255 records
// and deliver 2. Record bytes run upwards from 0x30 across record borders, which makes a shifted
// or skipped byte visible; from offset 208 on they wrap past 0xFF to 0x00.
Bytes tag_records(std::size_t count, std::size_t carried) {
  // Braces with one value make a vector of one element holding the count, not a vector of that
  // many elements.
  Bytes data{static_cast<std::uint8_t>(count)};
  for (std::size_t i = 0; i < carried * QUENNET_TAG_RECORD_SIZE; ++i) data.push_back(static_cast<std::uint8_t>(0x30 + i));
  return reply_frame(data);
}

// Compares as many bytes as want holds. Callers usually end want with Outputs::kMarker, so the
// same comparison also proves that the byte after the result was left as it was.
void expect_bytes(const unsigned char* got, const Bytes& want) {
  EXPECT_EQ(Bytes(got, got + want.size()), want);
}

// The lambdas capture nothing because CommandCase stores plain function pointers; values they need
// must be local to them or at namespace scope. A row that leaves out the last member gets decoded
// = 0, which the short-reply test takes to mean that there is nothing to decode. Several rows pass
// values wider than a byte on purpose and expect the low byte on the wire: baud 0x100 is sent as
// 0x00 and reader address 0x107 as 0x07.
std::vector<CommandCase> make_cases() {
  std::vector<CommandCase> cases = {
      // ---- Reader management
      {"GetLocatorVersion",
       [](QuennetHandle c, QuennetHandle s, Outputs& o) {
         // The two results go to neighbouring bytes, so one expected list checks both and the
         // marker behind them.
         return Config_GetLocatorVersion(c, s, &o.bytes[0], &o.bytes[1], 255);
       },
       {0x0A, 0xFF, 0x02, 0x22, 0xD3},
       {0x0B, 0xFF, 0x04, 0x00, 0x01, 0x02, 0xEF},
       [](const Outputs& o) { expect_bytes(o.bytes.data(), {1, 2, Outputs::kMarker}); },
       2},
      {"ResetReader", [](QuennetHandle c, QuennetHandle s, Outputs&) { return Config_ResetReader(c, s, 255); },
       {0x0A, 0xFF, 0x02, 0x21, 0xD4}, kStatusOnly, nullptr},
      {"SetReaderBaud", [](QuennetHandle c, QuennetHandle s, Outputs&) { return Config_SetReaderBaud(c, s, 0x100, 255); },
       {0x0A, 0xFF, 0x03, 0x20, 0x00, 0xD4}, kStatusOnly, nullptr},
      {"ErrorQuery", [](QuennetHandle c, QuennetHandle s, Outputs&) { return ErrorQuery(c, s, 255); },
       {0x0A, 0xFF, 0x02, 0x3E, 0xB7}, {0x0B, 0xFF, 0x04, 0x00, 0x09, 0x09, 0xE0}, nullptr},
      {"ReaderAddressLowByte", [](QuennetHandle c, QuennetHandle s, Outputs&) { return Config_ResetReader(c, s, 0x107); },
       {0x0A, 0x07, 0x02, 0x21, 0xCC}, {0x0B, 0x07, 0x02, 0x00, 0xEC}, nullptr},

      // ---- Network settings block
      {"SetIntrnetAccess",
       [](QuennetHandle c, QuennetHandle s, Outputs&) {
         // The blocks are sent in argument order, 4 + 4 + 4 + 2 = 14 data bytes. With the code and
         // the checksum that makes 16, the 0x10 in the frame's length byte.
         const unsigned char ip[] = {192, 168, 1, 100}, mask[] = {255, 255, 255, 0}, gate[] = {192, 168, 1, 1},
                             value[] = {0x00, 0x64};
         return Config_SetIntrnetAccess(c, s, ip, mask, gate, value, 255);
       },
       {0x0A, 0xFF, 0x10, 0x2C, 0xC0, 0xA8, 0x01, 0x64, 0xFF, 0xFF, 0xFF, 0x00, 0xC0, 0xA8, 0x01, 0x01, 0x00, 0x64,
        0x23},
       kStatusOnly, nullptr},
      {"GetIntrnetAccess",
       [](QuennetHandle c, QuennetHandle s, Outputs& o) {
         // The four destinations lie ten bytes apart, leaving markers between them, so a block
         // copied too long shows up behind its own end instead of being hidden by the next one.
         return Config_GetIntrnetAccess(c, s, &o.bytes[0], &o.bytes[10], &o.bytes[20], &o.bytes[30], 255);
       },
       {0x0A, 0xFF, 0x02, 0x2B, 0xCA},
       reply_frame({0xC0, 0xA8, 0x01, 0x64, 0xFF, 0xFF, 0xFF, 0x00, 0xC0, 0xA8, 0x01, 0x01, 0x00, 0x64}),
       [](const Outputs& o) {
         expect_bytes(&o.bytes[0], {0xC0, 0xA8, 0x01, 0x64, Outputs::kMarker});
         expect_bytes(&o.bytes[10], {0xFF, 0xFF, 0xFF, 0x00, Outputs::kMarker});
         expect_bytes(&o.bytes[20], {0xC0, 0xA8, 0x01, 0x01, Outputs::kMarker});
         expect_bytes(&o.bytes[30], {0x00, 0x64, Outputs::kMarker});
       },
       14},

      // ---- Parameter memory (one byte: the runs have tests of their own)
      {"ParameterGetOne",
       [](QuennetHandle c, QuennetHandle s, Outputs& o) { return Parameter_GetReader(c, s, 176, 1, o.bytes.data(), 255); },
       {0x0A, 0xFF, 0x03, 0x24, 0xB0, 0x20}, reply_frame({0x5A}),
       [](const Outputs& o) { expect_bytes(o.bytes.data(), {0x5A, Outputs::kMarker}); },
       1},
      {"ParameterSetOne",
       [](QuennetHandle c, QuennetHandle s, Outputs&) {
         // Address 0x10A and count 0x101 are both cut to their low byte, giving address 0x0A and a
         // single byte to write. The array has one element, so a count used at its full 257 would
         // read beyond it.
         const unsigned char data[] = {0x0D};
         return Parameter_SetReader(c, s, 0x10A, 0x101, data, 255);
       },
       command_frame(0x23, {0x0A, 0x0D}), kStatusOnly, nullptr},

      // ---- RF settings
      {"SetRfPower",
       [](QuennetHandle c, QuennetHandle s, Outputs&) {
         // One byte for each of four values; the length 0x06 is these four plus code and checksum.
         const unsigned char power[] = {0x1E, 0x1E, 0x1E, 0x1E};
         return Config_SetRfPower(c, s, power, 255);
       },
       {0x0A, 0xFF, 0x06, 0x25, 0x1E, 0x1E, 0x1E, 0x1E, 0x54}, kStatusOnly, nullptr},
      {"GetRfPower", [](QuennetHandle c, QuennetHandle s, Outputs& o) { return Config_GetRfPower(c, s, o.bytes.data(), 255); },
       {0x0A, 0xFF, 0x02, 0x26, 0xCF}, {0x0B, 0xFF, 0x06, 0x00, 0x1E, 0x1E, 0x1E, 0x1E, 0x78},
       [](const Outputs& o) { expect_bytes(o.bytes.data(), {0x1E, 0x1E, 0x1E, 0x1E, Outputs::kMarker}); },
       4},
      {"SetFreqPointThree",
       [](QuennetHandle c, QuennetHandle s, Outputs&) {
         // The count goes first and each int shrinks to one byte, so three points become the data
         // 03 01 02 03.
         const int points[] = {1, 2, 3};
         return Config_SetFreqPoint(c, s, 3, points, 255);
       },
       {0x0A, 0xFF, 0x06, 0x27, 0x03, 0x01, 0x02, 0x03, 0xC1}, kStatusOnly, nullptr},
      {"SetFreqPointOnePointForm",
       [](QuennetHandle c, QuennetHandle s, Outputs&) {
         // A count of 0 does not mean an empty list: one point still follows it, and the data is
         // 00 07. The list pointer is therefore needed here too.
         const int points[] = {7};
         return Config_SetFreqPoint(c, s, 0, points, 255);
       },
       {0x0A, 0xFF, 0x04, 0x27, 0x00, 0x07, 0xC5}, kStatusOnly, nullptr},
      {"SetFreqPointLowByteOfPoint",
       [](QuennetHandle c, QuennetHandle s, Outputs&) {
         // Only the low byte of a point is sent, so 0x123 arrives as 0x23.
         const int points[] = {0x123};
         return Config_SetFreqPoint(c, s, 0, points, 255);
       },
       {0x0A, 0xFF, 0x04, 0x27, 0x00, 0x23, 0xA9}, kStatusOnly, nullptr},
      {"SetFreqPointMost",
       [](QuennetHandle c, QuennetHandle s, Outputs&) {
         int points[QUENNET_MAX_SET_FREQ_POINTS];
         for (int i = 0; i < QUENNET_MAX_SET_FREQ_POINTS; ++i) points[i] = i;
         return Config_SetFreqPoint(c, s, QUENNET_MAX_SET_FREQ_POINTS, points, 255);
       },
       [] {
         // The brace form needs a constant that fits in a byte, otherwise the narrowing would not
         // compile. It becomes the count byte, and the points 0, 1, 2 and so on follow in the
         // order the call above passes them.
         Bytes data{QUENNET_MAX_SET_FREQ_POINTS};
         for (int i = 0; i < QUENNET_MAX_SET_FREQ_POINTS; ++i) data.push_back(static_cast<std::uint8_t>(i));
         return command_frame(0x27, data);
       }(),
       kStatusOnly, nullptr},
      {"GetFreqPointOnePointForm",
       [](QuennetHandle c, QuennetHandle s, Outputs& o) { return Config_GetFreqPoint(c, s, &o.ints[0], &o.ints[1], 255); },
       {0x0A, 0xFF, 0x02, 0x28, 0xCD}, {0x0B, 0xFF, 0x04, 0x00, 0x00, 0x07, 0xEB},
       [](const Outputs& o) {
         // The reply's count of 0 is handed on as 0 although a point comes with it, mirroring the
         // set command's one-point form. The marker in the third slot shows that no second point
         // was made up.
         EXPECT_EQ(o.ints[0], 0);
         EXPECT_EQ(o.ints[1], 7);
         EXPECT_EQ(o.ints[2], Outputs::kIntMarker);
       },
       1},
      {"GetFreqPointThree",
       [](QuennetHandle c, QuennetHandle s, Outputs& o) { return Config_GetFreqPoint(c, s, &o.ints[0], &o.ints[1], 255); },
       {0x0A, 0xFF, 0x02, 0x28, 0xCD}, {0x0B, 0xFF, 0x06, 0x00, 0x03, 0x01, 0x02, 0x03, 0xE7},
       [](const Outputs& o) {
         // The count lands in ints[0] and the list starts at ints[1], because the call was given
         // those two addresses. The row's decoded value is 1 since the count byte is the part a
         // reply has to carry.
         EXPECT_EQ(o.ints[0], 3);
         EXPECT_EQ((std::vector<int>{o.ints[1], o.ints[2], o.ints[3]}), (std::vector<int>{1, 2, 3}));
       },
       1},
      // A count byte beyond what the reply carries takes only the points that are there.
      {"GetFreqPointCountBeyondReply",
       [](QuennetHandle c, QuennetHandle s, Outputs& o) { return Config_GetFreqPoint(c, s, &o.ints[0], &o.ints[1], 255); },
       {0x0A, 0xFF, 0x02, 0x28, 0xCD}, reply_frame({0xFF, 0xF0, 0x02}),
       [](const Outputs& o) {
         // The reply claims 255 points but carries two, so the reported count drops to 2 and the
         // slot after them keeps its marker. 0xF0 must come out as 240, not as a negative number.
         EXPECT_EQ(o.ints[0], 2);
         EXPECT_EQ((std::vector<int>{o.ints[1], o.ints[2]}), (std::vector<int>{0xF0, 0x02}));
         EXPECT_EQ(o.ints[3], Outputs::kIntMarker);
       },
       1},
      {"SetAntenna", [](QuennetHandle c, QuennetHandle s, Outputs&) { return Config_SetAntenna(c, s, 1, 255); },
       {0x0A, 0xFF, 0x03, 0x29, 0x01, 0xCA}, kStatusOnly, nullptr},
      {"GetAntenna",
       [](QuennetHandle c, QuennetHandle s, Outputs& o) { return Config_GetAntenna(c, s, &o.ints[0], &o.ints[1], 255); },
       {0x0A, 0xFF, 0x02, 0x2A, 0xCB}, {0x0B, 0xFF, 0x04, 0x00, 0x01, 0x04, 0xED},
       [](const Outputs& o) {
         EXPECT_EQ(o.ints[0], 1);
         EXPECT_EQ(o.ints[1], 4);
       },
       2},
      {"SetSingleFastTagMode", [](QuennetHandle c, QuennetHandle s, Outputs&) { return Config_SetSingleFastTagMode(c, s, 0, 255); },
       {0x0A, 0xFF, 0x03, 0x15, 0x00, 0xDF}, kStatusOnly, nullptr},
      {"GetSingleFastTagMode",
       [](QuennetHandle c, QuennetHandle s, Outputs& o) { return Config_GetSingleFastTagMode(c, s, o.bytes.data(), 255); },
       command_frame(0x16), reply_frame({0x01}),
       [](const Outputs& o) { expect_bytes(o.bytes.data(), {0x01, Outputs::kMarker}); },
       1},
      {"SetTestMode", [](QuennetHandle c, QuennetHandle s, Outputs&) { return Config_SetTestMode(c, s, 1, 255); },
       {0x0A, 0xFF, 0x03, 0x2F, 0x01, 0xC4}, kStatusOnly, nullptr},
      {"SetSensitivity", [](QuennetHandle c, QuennetHandle s, Outputs&) { return Activty_SetSensitivity(c, s, 5, 255); },
       {0x0A, 0xFF, 0x04, 0x23, 0x6F, 0x05, 0x5C}, kStatusOnly, nullptr},
      {"GetSensitivity",
       [](QuennetHandle c, QuennetHandle s, Outputs& o) { return Activty_GetSensitivity(c, s, &o.ints[0], 255); },
       {0x0A, 0xFF, 0x03, 0x24, 0x6F, 0x61}, {0x0B, 0xFF, 0x03, 0x00, 0x05, 0xEE},
       [](const Outputs& o) { EXPECT_EQ(o.ints[0], 5); },
       1},
      // Widened without sign.
      {"GetSensitivityHighByte",
       [](QuennetHandle c, QuennetHandle s, Outputs& o) { return Activty_GetSensitivity(c, s, &o.ints[0], 255); },
       {0x0A, 0xFF, 0x03, 0x24, 0x6F, 0x61}, reply_frame({0xFE}),
       [](const Outputs& o) { EXPECT_EQ(o.ints[0], 0xFE); },
       1},

      // ---- I/O ports and clock
      {"SetOutPort", [](QuennetHandle c, QuennetHandle s, Outputs&) { return Config_SetOutPort(c, s, 1, 1, 255); },
       {0x0A, 0xFF, 0x04, 0x2D, 0x01, 0x01, 0xC4}, kStatusOnly, nullptr},
      {"GetInPort", [](QuennetHandle c, QuennetHandle s, Outputs& o) { return Config_GetInPort(c, s, 1, o.bytes.data(), 255); },
       {0x0A, 0xFF, 0x03, 0x2E, 0x01, 0xC5}, {0x0B, 0xFF, 0x03, 0x00, 0x01, 0xF2},
       [](const Outputs& o) { expect_bytes(o.bytes.data(), {0x01, Outputs::kMarker}); },
       1},
      {"SetReaderTime",
       [](QuennetHandle c, QuennetHandle s, Outputs&) { return Config_SetReaderTime(c, s, ReaderTime{1, 2, 3, 4, 5, 6, 7}, 255); },
       {0x0A, 0xFF, 0x09, 0x10, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0xC2}, kStatusOnly, nullptr},
      {"GetReaderTime", [](QuennetHandle c, QuennetHandle s, Outputs& o) { return Config_GetReaderTime(c, s, &o.time, 255); },
       {0x0A, 0xFF, 0x02, 0x11, 0xE4}, {0x0B, 0xFF, 0x09, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0xD1},
       [](const Outputs& o) {
         // Compared field by field to pin the order: the first data byte belongs in first and the
         // seventh in seventh.
         const ReaderTime& t = o.time;
         EXPECT_EQ(Bytes({t.first, t.second, t.third, t.fourth, t.fifth, t.sixth, t.seventh}), Bytes({1, 2, 3, 4, 5, 6, 7}));
       },
       7},

      // ---- Tags
      {"TagDiscern", [](QuennetHandle c, QuennetHandle s, Outputs&) { return Activty_TagDiscern(c, s, 255); },
       {0x0A, 0xFF, 0x02, 0x90, 0x65}, kStatusOnly, nullptr},
      {"CloseRF", [](QuennetHandle c, QuennetHandle s, Outputs&) { return Activty_CloseRF(c, s, 255); },
       {0x0A, 0xFF, 0x02, 0x91, 0x64}, kStatusOnly, nullptr},
      {"TagControl",
       [](QuennetHandle c, QuennetHandle s, Outputs& o) { return Activty_TagControl(c, s, kAccess, 0x205, o.bytes.data(), 255); },
       command_frame(0x92, {0x11, 0x22, 0x33, 0x44, 0x05}), reply_frame({9, 8, 7, 6, 5}),
       [](const Outputs& o) { expect_bytes(o.bytes.data(), {9, 8, 7, 6, 5, Outputs::kMarker}); },
       5},
      {"TagRead",
       [](QuennetHandle c, QuennetHandle s, Outputs& o) { return Activty_TagRead(c, s, kAccess, 0x10, 3, o.bytes.data(), 255); },
       command_frame(0x93, {0x11, 0x22, 0x33, 0x44, 0x10, 0x03}), reply_frame({9, 8, 7, 6, 5, 0xD0, 0xD1, 0xD2}),
       [](const Outputs& o) { expect_bytes(o.bytes.data(), {9, 8, 7, 6, 5, 0xD0, 0xD1, 0xD2, Outputs::kMarker}); },
       8},
      // The longest read a reply has room for: 5 result bytes and 248 of data in 253.
      {"TagReadLongest",
       [](QuennetHandle c, QuennetHandle s, Outputs& o) { return Activty_TagRead(c, s, kAccess, 0, 248, o.bytes.data(), 255); },
       command_frame(0x93, {0x11, 0x22, 0x33, 0x44, 0x00, 0xF8}),
       [] {
         // With status and checksum these 253 bytes give a length of 255, the largest value the
         // length byte can hold; one more data byte could not be framed.
         Bytes data{9, 8, 7, 6, 5};
         for (int i = 0; i < 248; ++i) data.push_back(static_cast<std::uint8_t>(i));
         return reply_frame(data);
       }(),
       [](const Outputs& o) {
         // No marker ends this list because data continues after it. The last data byte, 247, sits
         // at 5 + 247 = 252, and the marker is looked for at 253.
         expect_bytes(o.bytes.data(), {9, 8, 7, 6, 5, 0, 1});
         EXPECT_EQ(o.bytes[252], 247);
         EXPECT_EQ(o.bytes[253], Outputs::kMarker);
       },
       253},
      {"TagWriteEmpty",
       [](QuennetHandle c, QuennetHandle s, Outputs& o) { return Activty_TagWrite(c, s, kAccess, 1, 0, nullptr, o.bytes.data(), 255); },
       command_frame(0x94, {0x11, 0x22, 0x33, 0x44, 0x01, 0x00}), reply_frame({1, 2, 3, 4, 5}),
       [](const Outputs& o) { expect_bytes(o.bytes.data(), {1, 2, 3, 4, 5, Outputs::kMarker}); },
       5},
      {"TagWriteLongest",
       [](QuennetHandle c, QuennetHandle s, Outputs& o) {
         // Starting at 0x80 keeps the written bytes apart from the small address and count values
         // in front of them, so a misplaced byte is noticed.
         unsigned char data[QUENNET_MAX_TAG_WRITE];
         for (int i = 0; i < QUENNET_MAX_TAG_WRITE; ++i) data[i] = static_cast<unsigned char>(0x80 + i);
         return Activty_TagWrite(c, s, kAccess, 2, QUENNET_MAX_TAG_WRITE, data, o.bytes.data(), 255);
       },
       [] {
         Bytes data{0x11, 0x22, 0x33, 0x44, 0x02, QUENNET_MAX_TAG_WRITE};
         for (int i = 0; i < QUENNET_MAX_TAG_WRITE; ++i) data.push_back(static_cast<std::uint8_t>(0x80 + i));
         // These expectations run while the table is being built, not in the row's own test. They
         // tie the limit to the frame size: 4 leading bytes, 6 of access, address and count, 53 of
         // data and a checksum make 64. The length byte 0x3D is 61, the 64 less the three bytes up
         // to and including itself.
         Bytes frame = command_frame(0x94, data);
         EXPECT_EQ(frame.size(), 64u);
         EXPECT_EQ(frame[2], 0x3D);
         return frame;
       }(),
       reply_frame({1, 2, 3, 4, 5}),
       [](const Outputs& o) { expect_bytes(o.bytes.data(), {1, 2, 3, 4, 5, Outputs::kMarker}); },
       5},
      {"GetTagDataNone",
       [](QuennetHandle c, QuennetHandle s, Outputs& o) { return Activty_GetTagData(c, s, o.bytes.data(), &o.ints[0], 255); },
       {0x0A, 0xFF, 0x02, 0x9A, 0x5B}, {0x0B, 0xFF, 0x03, 0x00, 0x00, 0xF3},
       [](const Outputs& o) {
         // With no records the count is still written, as 0, while the record buffer is not
         // touched at all.
         EXPECT_EQ(o.ints[0], 0);
         EXPECT_EQ(o.bytes[0], Outputs::kMarker);
       },
       1},
      {"GetTagDataTwo",
       [](QuennetHandle c, QuennetHandle s, Outputs& o) { return Activty_GetTagData(c, s, o.bytes.data(), &o.ints[0], 255); },
       {0x0A, 0xFF, 0x02, 0x9A, 0x5B}, tag_records(2, 2),
       [](const Outputs& o) {
         // Two records of 11 bytes fill offsets 0 to 21. The reply's count byte is not part of
         // them: the buffer begins with 0x30, the first record byte.
         EXPECT_EQ(o.ints[0], 2);
         for (std::size_t i = 0; i < 22; ++i) EXPECT_EQ(o.bytes[i], 0x30 + i) << i;
         EXPECT_EQ(o.bytes[22], Outputs::kMarker);
       },
       1},
      // A count beyond the records the reply carries: only the carried ones, and their number.
      {"GetTagDataCountBeyondReply",
       [](QuennetHandle c, QuennetHandle s, Outputs& o) { return Activty_GetTagData(c, s, o.bytes.data(), &o.ints[0], 255); },
       {0x0A, 0xFF, 0x02, 0x9A, 0x5B}, tag_records(255, 2),
       [](const Outputs& o) {
         EXPECT_EQ(o.ints[0], 2);
         EXPECT_EQ(o.bytes[21], 0x30 + 21);
         EXPECT_EQ(o.bytes[22], Outputs::kMarker);
       },
       1},
      {"GetTagDataMost",
       [](QuennetHandle c, QuennetHandle s, Outputs& o) { return Activty_GetTagData(c, s, o.bytes.data(), &o.ints[0], 255); },
       {0x0A, 0xFF, 0x02, 0x9A, 0x5B}, tag_records(22, 22),
       [](const Outputs& o) {
         // 22 records take 242 bytes, 243 with the count byte. A 23rd would need 254 data bytes,
         // one more than the 253 a reply can hold.
         EXPECT_EQ(o.ints[0], 22);
         // The cast repeats the wrap made when the reply was built: 0x30 + 241 is 289, stored as
         // 33. Without it the byte would be compared with 289 and could not match.
         EXPECT_EQ(o.bytes[241], static_cast<unsigned char>(0x30 + 241));
         EXPECT_EQ(o.bytes[242], Outputs::kMarker);
       },
       1},
      {"GetReaderStatus",
       [](QuennetHandle c, QuennetHandle s, Outputs& o) { return Activty_GetReaderStatus(c, s, o.bytes.data(), 255); },
       {0x0A, 0xFF, 0x02, 0x9D, 0x58}, {0x0B, 0xFF, 0x03, 0x00, 0x01, 0xF2},
       [](const Outputs& o) { expect_bytes(o.bytes.data(), {0x01, Outputs::kMarker}); },
       1},
  };
  return cases;
}

}  // namespace

// The table is built once, on the first call, and the reference stays valid until the program's
// statics are destroyed. Rows copy kStatusOnly, so that first call must come after this source
// file's own statics have been initialised.
const std::vector<CommandCase>& command_cases() {
  static const std::vector<CommandCase> cases = make_cases();
  return cases;
}

}  // namespace quennet::testing_support
