// The parsers on their own: what they accept and what they make of it. What they refuse is
// in bad_input_test.cpp, through the program.
#include "input/inventory.h"
#include "input/reader_name.h"
#include "render/shown_text.h"
#include "input/typed_text.h"

#include <gtest/gtest.h>

namespace quennet::cli {
namespace {

// Calls the parsers and shown_text directly and compares what they return field by field. Single
// values come first: reader names, numbers, hex bytes, MACs and settings fields. Whole inventories
// follow, where one text yields entries that each hold a name, a reader, an address, settings and
// a line number. The last tests cover text made fit to display. Where a test expects a refusal, it
// expects a UsageError.
TEST(ReaderName, FillsInTheDefaults) {
  const ReaderName tcp = parse_reader_name("tcp:192.0.2.10");
  EXPECT_EQ(tcp.kind, ReaderName::Kind::Tcp);
  EXPECT_EQ(tcp.ip, "192.0.2.10");
  EXPECT_EQ(tcp.port, 100);
  const ReaderName serial = parse_reader_name("serial:COM3");
  EXPECT_EQ(serial.kind, ReaderName::Kind::Serial);
  EXPECT_EQ(serial.device, "COM3");
  EXPECT_EQ(serial.baud, 115200);
  EXPECT_EQ(serial.text(), "serial:COM3@115200");
}

// The last @ sets off the baud, so in "usb-a:b@c@9600" the device keeps "b@c" and only 9600 is
// taken as the speed.
TEST(ReaderName, TakesPortBaudAndPathsWithColonsAndAts) {
  EXPECT_EQ(parse_reader_name("tcp:127.0.0.1:4001").port, 4001);
  const ReaderName serial = parse_reader_name("serial:/dev/serial/by-id/usb-a:b@c@9600");
  EXPECT_EQ(serial.device, "/dev/serial/by-id/usb-a:b@c");
  EXPECT_EQ(serial.baud, 9600);
}

// A colon with no port after it is refused too; it does not fall back to the default port 100.
TEST(ReaderName, RefusesLeadingZerosAsTheLibraryDoes) {
  EXPECT_THROW(parse_reader_name("tcp:127.0.0.01"), UsageError);
  EXPECT_THROW(parse_reader_name("tcp:127.0.0.1:"), UsageError);
}

// The bounds are inclusive: 0x1E is 16 + 14 = 30 and 255 passes, while 0x100 is 256, one too many.
// The twenty-digit number exceeds even 64 bits, so it must be refused and not wrap into the range.
// A plus sign and empty text are no numbers here.
TEST(Values, ReadsDecimalAndHexadecimalNumbersWithinTheirRange) {
  EXPECT_EQ(parse_number("0x1E", 0, 255, "N"), 30);
  EXPECT_EQ(parse_number("255", 0, 255, "N"), 255);
  EXPECT_THROW(parse_number("0x100", 0, 255, "N"), UsageError);
  EXPECT_THROW(parse_number("99999999999999999999", 0, 255, "N"), UsageError);
  EXPECT_THROW(parse_number("+1", 0, 255, "N"), UsageError);
  EXPECT_THROW(parse_number("", 0, 255, "N"), UsageError);
}

// Separators may differ within one text, but "0 AFF" is refused because the blank splits a byte.
// Empty text is valid and gives no bytes.
TEST(Values, ReadsHexWithSeparatorsBetweenBytesOnly) {
  EXPECT_EQ(parse_hex("0a ff:02-22", "H"), (std::vector<std::uint8_t>{0x0A, 0xFF, 0x02, 0x22}));
  EXPECT_THROW(parse_hex("0 AFF", "H"), UsageError);
  EXPECT_TRUE(parse_hex("", "H").empty());
}

TEST(Values, SettingsFieldsUseTheToolsConversions) {
  SettingsChange change;
  set_settings_field(change, "mac", "00e04c554800", "--mac");
  set_settings_field(change, "gateway", "10.0.0.254", "--gateway");
  set_settings_field(change, "dest-port", "65535", "--dest-port");
  EXPECT_EQ(*change.mac, (std::array<std::uint8_t, 6>{0x00, 0xE0, 0x4C, 0x55, 0x48, 0x00}));
  EXPECT_EQ(*change.gateway, (std::array<std::uint8_t, 4>{10, 0, 0, 254}));
  EXPECT_EQ(*change.dest_port, 65535);
  // A field nobody set stays empty, so a change tells "not given" apart from a value such as zero.
  EXPECT_FALSE(change.ip.has_value());
  EXPECT_TRUE(change.touches_network_block());
}

TEST(Values, MacTakesTwelveDigitsBareOrWithOneSeparatorBetweenBytes) {
  const std::array<std::uint8_t, 6> mac{0x00, 0xE0, 0x4C, 0x55, 0x48, 0x00};
  for (const char* text : {"00E04C554800", "00e04c554800", "00:E0:4C:55:48:00", "00-e0-4c-55-48-00"})
    EXPECT_EQ(parse_mac(text, "--mac"), mac) << text;
  // Counting characters alone would not catch these: "00:E0:4C:55:4800:" and "0:E0:4C:55:48:000"
  // are both 17 long like a good MAC, with twelve digits and five colons, but the colons stand in
  // the wrong places. The rest have a digit too few or too many, mixed, blank or doubled
  // separators, a letter that is not hexadecimal, or nothing at all.
  for (const char* text : {"00E04C55480", "00E04C5548000", "00:E0-4C:55:48:00", "00:E0:4C:55:4800:",
                           "0:E0:4C:55:48:000", "00 E0 4C 55 48 00", "00:E0:4C:55:48:0G", "00::E0:4C:55:48:00", ""})
    EXPECT_THROW(parse_mac(text, "--mac"), UsageError) << text;
}

// A spreadsheet's CSV: a byte-order mark, CR LF, quoted cells with commas, doubled quotes and
// a line end, and empty cells padding the rows to the widest.
TEST(Inventory, ReadsASpreadsheetsCsv) {
  // The quote inside the comment line must not open a quoted cell, or the rows after it would be
  // swallowed. In the last row, blanks around the cells are dropped, and a quoted empty cell
  // counts as empty.
  const auto entries = parse_inventory(
      "\xEF\xBB\xBFname,reader,addr,dest-port\r\n"
      "\"Dock 1, north\",tcp:192.0.2.10,,5000\r\n"
      "\"The \"\"big\"\" door\",\"tcp:192.0.2.11:4001\",7,\r\n"
      "# a comment with a \" quote\r\n"
      "\"two\r\nlines\",serial:COM3,,\r\n"
      "plain , tcp:192.0.2.12 , \"\" ,\r\n");
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[0].name, "Dock 1, north");
  EXPECT_EQ(*entries[0].settings.dest_port, 5000);
  EXPECT_EQ(entries[0].line, 2u);
  EXPECT_EQ(entries[1].name, "The \"big\" door");
  EXPECT_EQ(entries[1].reader.port, 4001);
  EXPECT_EQ(entries[1].addr, 7);
  EXPECT_FALSE(entries[1].settings.dest_port.has_value());
  EXPECT_EQ(entries[2].name, "two\r\nlines");
  EXPECT_EQ(entries[2].line, 5u);
  EXPECT_EQ(entries[3].name, "plain");
  EXPECT_EQ(entries[3].reader.ip, "192.0.2.12");
  EXPECT_EQ(entries[3].line, 7u);
  // Without a header, trailing empty cells are padding too; a line end of CR alone ends a line.
  const auto plain = parse_inventory("\xEF\xBB\xBF\"a\",tcp:192.0.2.10,,,\rb,tcp:192.0.2.11");
  ASSERT_EQ(plain.size(), 2u);
  EXPECT_EQ(plain[0].name, "a");
  EXPECT_EQ(plain[1].line, 2u);
}

TEST(Inventory, ReadsPlainLinesWithTheDefaultAddress) {
  const auto entries = parse_inventory("# readers\n\ndoor-1, tcp:192.0.2.10 ,7\r\ndock,serial:COM3@9600\n", 200);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].name, "door-1");
  EXPECT_EQ(entries[0].reader.ip, "192.0.2.10");
  EXPECT_EQ(entries[0].addr, 7);
  EXPECT_EQ(entries[0].line, 3u);
  EXPECT_EQ(entries[1].addr, 200);
  EXPECT_EQ(entries[1].reader.baud, 9600);
  EXPECT_TRUE(entries[1].settings.empty());
}

TEST(Inventory, AHeaderNamesPerReaderColumnsAndEmptyCellsGiveNothing) {
  const auto entries = parse_inventory(
      "name,reader,gateway,addr,dest-port\n"
      "a,tcp:192.0.2.10,192.0.2.1,,5000\n"
      "b,tcp:192.0.2.11,,3,\n");
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(*entries[0].settings.gateway, (std::array<std::uint8_t, 4>{192, 0, 2, 1}));
  EXPECT_EQ(*entries[0].settings.dest_port, 5000);
  // With neither a cell nor a second argument, the address is 255.
  EXPECT_EQ(entries[0].addr, 255);
  EXPECT_TRUE(entries[1].settings.empty());
  EXPECT_EQ(entries[1].addr, 3);
}

TEST(Inventory, ANameLineAfterTheFirstReaderIsAReader) {
  // Only the first line can be a header; later a reader may well be called "name".
  EXPECT_THROW(parse_inventory("a,tcp:192.0.2.10\nname,reader\n"), UsageError);
  // The same first cell passes once the second one is a real reader name; above, "reader" is not
  // one, so the line is refused.
  EXPECT_EQ(parse_inventory("a,tcp:192.0.2.10\nname,tcp:192.0.2.11\n").at(1).name, "name");
}

// The texts are std::string and not const char* because one case holds a NUL in its middle, which
// needs an explicit length of 6.
struct ShownCase {
  const char* what;
  std::string text;
  std::string shown;
};

// Each byte that fits no valid sequence becomes its own U+FFFD (EF BF BD), so the cut E2 82 before
// "z" gives two marks and the "z" survives. Control characters are shown by code point: the valid
// pair C2 9B is U+009B and appears as \x9B. That literal is split before "2J" because a hex escape
// would otherwise take the 2 as another digit.
TEST(ShownText, ReplacesBytesThatAreNotUtf8AndShowsControlCharacters) {
  const ShownCase cases[] = {
      {"plain", "door-1", "door-1"},
      {"UTF-8 kept", "T\xC3\xBCr \xE2\x82\xAC \xF0\x9F\x94\x92", "T\xC3\xBCr \xE2\x82\xAC \xF0\x9F\x94\x92"},
      {"a stray byte", "bad\xFF", "bad\xEF\xBF\xBD"},
      {"a lone continuation byte", "a\x80z", "a\xEF\xBF\xBDz"},
      {"a cut sequence, then ASCII", "\xE2\x82z", "\xEF\xBF\xBD\xEF\xBF\xBDz"},
      {"a cut sequence at the end", "x\xF0\x9F", "x\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"an overlong slash", "\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"an overlong three-byte form", "\xE0\x80\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"a surrogate", "\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"above U+10FFFF", "\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"escape, carriage return, bell", "a\x1B[2Jb\rc\x07", "a\\x1B[2Jb\\x0Dc\\x07"},
      {"NUL, tab, DEL", std::string("n\0t\tx\x7F", 6), "n\\x00t\\x09x\\x7F"},
      {"a C1 control (CSI)", "\xC2\x9B" "2J", "\\x9B2J"},
      {"a line end", "one\ntwo", "one\\x0Atwo"},
  };
  for (const ShownCase& c : cases) EXPECT_EQ(shown_text(c.text), c.shown) << c.what;
}

// The flag spares only the line ends; the escape character is still spelled out.
TEST(ShownText, KeepsLineEndsWhenAsked) {
  EXPECT_EQ(shown_text("one\ntwo\x1B\n", true), "one\ntwo\\x1B\n");
}

}  // namespace
}  // namespace quennet::cli
