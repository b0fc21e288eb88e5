// The text forms of the reader's values, one table per direction.
#include "conversions.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstdint>
#include <vector>

namespace quennet::values {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(Conversions, HexCharValue) {
  const struct {
    char c;
    int value;
  } cases[] = {{'0', 0},   {'9', 9},   {'A', 10},  {'F', 15},  {'a', 10},  {'f', 15},  {'G', 255},
               {'g', 255}, {'/', 255}, {':', 255}, {'@', 255}, {'`', 255}, {' ', 255}, {'\0', 255}};
  for (const auto& c : cases) EXPECT_EQ(HexCharValue(c.c), c.value) << "'" << c.c << "'";
}

TEST(Conversions, HexTextToBytes) {
  // The buffer starts as 0xAA, so bytes the text does not reach show.
  const struct {
    const char* text;
    Bytes bytes;
  } cases[] = {
      {"00e04c554800", {0x00, 0xE0, 0x4C, 0x55, 0x48, 0x00}},
      {"00E04C554800", {0x00, 0xE0, 0x4C, 0x55, 0x48, 0x00}},
      {"00E04C55480G", {0x00, 0xE0, 0x4C, 0x55, 0x48, 0x0F}},
      {"G0zz", {0xF0, 0xFF, 0xAA, 0xAA, 0xAA, 0xAA}},
      // The last digit of odd text pairs with the terminating NUL, which is no digit either.
      {"ABC", {0xAB, 0xCF, 0xAA, 0xAA, 0xAA, 0xAA}},
      {"", {0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA}},
  };
  for (const auto& c : cases) {
    Bytes out(6, 0xAA);
    HexTextToBytes(c.text, out);
    EXPECT_EQ(out, c.bytes) << c.text;
  }
}

TEST(Conversions, HexTextToBytesStopsAtTheEndOfItsBuffer) {
  std::array<std::uint8_t, 10> guarded;
  guarded.fill(0xAA);
  HexTextToBytes("0102030405060708090A", std::span(guarded).subspan(2, 6));
  EXPECT_EQ(Bytes(guarded.begin(), guarded.end()), (Bytes{0xAA, 0xAA, 1, 2, 3, 4, 5, 6, 0xAA, 0xAA}));
}

TEST(Conversions, BytesToHexText) {
  const struct {
    Bytes bytes;
    const char* text;
  } cases[] = {
      {{0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F}, "0A0B0C0D0E0F"},
      {{0x00, 0xE0, 0x4C, 0x55, 0x48, 0x00}, "00E04C554800"},
      {{0xFF, 0x10}, "FF10"},
      {{}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(BytesToHexText(c.bytes), c.text);
}

TEST(Conversions, AddressTextToBytes) {
  // The buffer starts as the caller's zeroes, here 0xAA, so untouched bytes show.
  const struct {
    const char* text;
    std::array<std::uint8_t, 4> bytes;
  } cases[] = {
      {"1.2.3.4", {0x01, 0x02, 0x03, 0x04}},
      {"10.0.0.254", {0x0A, 0x00, 0x00, 0xFE}},
      {"192.168.1.200", {0xC0, 0xA8, 0x01, 0xC8}},
      {"255.255.255.0", {0xFF, 0xFF, 0xFF, 0x00}},
      // Four digits: the fourth adds nothing and the count scales by ten, (123 x 10) mod 256.
      {"1234.0.0.0", {0xCE, 0x00, 0x00, 0x00}},
      {"9999.0.0.0", {(999 * 10) & 0xFF, 0x00, 0x00, 0x00}},
      {"12345.0.0.0", {(123 * 100) & 0xFF, 0x00, 0x00, 0x00}},
      // 1 at position 0 and 2 at position 2 make 102; two digits divide it by 10.
      {"1x2.0.0.0", {10, 0x00, 0x00, 0x00}},
      {"300.1.1.1", {300 & 0xFF, 1, 1, 1}},
      {"", {0x00, 0xAA, 0xAA, 0xAA}},
      {"1.2", {0x01, 0x02, 0xAA, 0xAA}},
      {".5", {0x00, 0x05, 0xAA, 0xAA}},
      // The character after a dot is never a separator: the second dot is position 0 of a
      // number whose 2 then counts as tens.
      {"1..2", {0x01, 0x00, 0xAA, 0xAA}},
  };
  for (const auto& c : cases) {
    std::array<std::uint8_t, 4> out;
    out.fill(0xAA);
    AddressTextToBytes(c.text, out);
    EXPECT_EQ(out, c.bytes) << c.text;
  }
}

TEST(Conversions, AddressTextToBytesNeverWritesPastFourBytes) {
  std::array<std::uint8_t, 12> guarded;
  guarded.fill(0xAA);
  AddressTextToBytes("1.2.3.4.5.6", std::span(guarded).subspan<4, 4>());
  EXPECT_EQ(Bytes(guarded.begin(), guarded.end()),
            (Bytes{0xAA, 0xAA, 0xAA, 0xAA, 1, 2, 3, 4, 0xAA, 0xAA, 0xAA, 0xAA}));
}

TEST(Conversions, BytesToAddressText) {
  const struct {
    std::array<std::uint8_t, 4> bytes;
    const char* before;
    const char* text;
  } cases[] = {
      {{0xFF, 0xFF, 0xFF, 0x00}, "", "255.255.255.0"},
      {{0x0A, 0x00, 0x00, 0xFE}, "", "10.0.0.254"},
      {{0xC0, 0xA8, 0x01, 0xC8}, "", "192.168.1.200"},
      {{0, 0, 0, 0}, "", "0.0.0.0"},
      {{1, 2, 3, 4}, "ip ", "ip 1.2.3.4"},
  };
  for (const auto& c : cases) {
    std::string text = c.before;
    BytesToAddressText(c.bytes, text);
    EXPECT_EQ(text, c.text);
  }
}

TEST(Conversions, DialogTextToInt) {
  // Anything but a whole signed 32-bit number reads as 0.
  const struct {
    const char* text;
    int value;
  } cases[] = {
      {"100", 100},        {"65535", 65535},     {" 42", 42},           {"-5", -5},
      {"+7", 7},           {"", 0},              {"12a", 0},            {"abc", 0},
      {"-", 0},            {"2147483647", INT_MAX}, {"2147483648", 0},  {"-2147483648", INT_MIN},
      {"-2147483649", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(DialogTextToInt(c.text), c.value) << c.text;
}

TEST(Conversions, DecimalTextToInt) {
  // The digits up to the first other character, saturating.
  const struct {
    const char* text;
    int value;
  } cases[] = {
      {"300", 300},         {"70000", 70000},   {"", 0},          {"  12x", 12},
      {"-3", -3},           {"+5", 5},          {"abc", 0},       {"x12", 0},
      {"99999999999", INT_MAX}, {"-99999999999", INT_MIN}, {"2147483647", INT_MAX},
  };
  for (const auto& c : cases) EXPECT_EQ(DecimalTextToInt(c.text), c.value) << c.text;
}

}  // namespace
}  // namespace quennet::values
