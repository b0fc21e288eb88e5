// Every command against the simulated reader's model, over both links: what a set writes,
// the matching get reads back, and what the reader keeps shows it.
#include "../support/simulated_reader.h"

#include <gtest/gtest.h>

#include <vector>

namespace quennet {
namespace {

using namespace testing_support;
using Bytes = std::vector<std::uint8_t>;

// Runs the commands through the public calls and checks the results against the model behind the
// simulated reader. Each test runs once per link kind listed at the end, on a fixture of its own,
// so nothing one test stores reaches another. The calls take both handles, c() and s(), which lets
// one body serve either link. Where a test also looks into the model, or primes it first, a
// mistake that a set and its get share cannot cancel itself out.
class RoundTrip : public testing::TestWithParam<LinkKind> {
 protected:
  // A fatal failure here makes googletest skip the test body, so no command runs on a link that
  // did not open.
  void SetUp() override { ASSERT_EQ(reader_.open_result(), QUENNET_OK); }
  QuennetHandle c() const { return reader_.hCom(); }
  QuennetHandle s() const { return reader_.sock(); }
  sim::ReaderModel& model() { return reader_.sim.model(); }

  // googletest sets the parameter before it constructs the fixture, so GetParam() is already valid
  // in this initializer.
  SimulatedReader reader_{GetParam()};
};

TEST_P(RoundTrip, ReaderManagement) {
  // Set in the model and not through a command; the two numbers differ, so swapped outputs would
  // show.
  model().set_version({3, 7});
  unsigned char major = 0, minor = 0;
  ASSERT_EQ(Config_GetLocatorVersion(c(), s(), &major, &minor, 255), QUENNET_OK);
  EXPECT_EQ(major, 3);
  EXPECT_EQ(minor, 7);
  ASSERT_EQ(Config_SetReaderBaud(c(), s(), 5, 255), QUENNET_OK);
  EXPECT_EQ(model().baud_code(), 5);
  ASSERT_EQ(Config_ResetReader(c(), s(), 255), QUENNET_OK);
  EXPECT_EQ(model().reset_count(), 1u);
  EXPECT_EQ(ErrorQuery(c(), s(), 255), QUENNET_OK);
}

TEST_P(RoundTrip, NetworkSettingsBlock) {
  const unsigned char ip[] = {10, 0, 13, 17}, mask[] = {255, 255, 0, 0}, gate[] = {10, 0, 0, 1},
                      value16[] = {0x12, 0x34};
  ASSERT_EQ(Config_SetIntrnetAccess(c(), s(), ip, mask, gate, value16, 255), QUENNET_OK);
  // The high byte comes first: 0x12, 0x34 is kept as 0x12 * 256 + 0x34 = 0x1234.
  EXPECT_EQ(model().network_block().value16, 0x1234);
  unsigned char got[4][4] = {};
  ASSERT_EQ(Config_GetIntrnetAccess(c(), s(), got[0], got[1], got[2], got[3], 255), QUENNET_OK);
  EXPECT_EQ(Bytes(got[0], got[0] + 4), Bytes(ip, ip + 4));
  EXPECT_EQ(Bytes(got[1], got[1] + 4), Bytes(mask, mask + 4));
  EXPECT_EQ(Bytes(got[2], got[2] + 4), Bytes(gate, gate + 4));
  EXPECT_EQ(Bytes(got[3], got[3] + 2), Bytes(value16, value16 + 2));
}

TEST_P(RoundTrip, RfPowerAndFrequencyPoints) {
  const unsigned char power[] = {0x1E, 0x1F, 0x20, 0x21};
  ASSERT_EQ(Config_SetRfPower(c(), s(), power, 255), QUENNET_OK);
  unsigned char power_back[4] = {};
  ASSERT_EQ(Config_GetRfPower(c(), s(), power_back, 255), QUENNET_OK);
  EXPECT_EQ(Bytes(power_back, power_back + 4), Bytes(power, power + 4));

  std::vector<int> points(QUENNET_MAX_SET_FREQ_POINTS);
  // Values above one byte, to show what is cut: 0x305 at index 5 reads back as 5.
  for (int i = 0; i < QUENNET_MAX_SET_FREQ_POINTS; ++i) points[i] = 0x300 + i;
  ASSERT_EQ(Config_SetFreqPoint(c(), s(), QUENNET_MAX_SET_FREQ_POINTS, points.data(), 255), QUENNET_OK);
  int count = -1;
  // The -1 filling reveals a write past the reported count. The check of the entry after the last
  // point needs the maximum to stay below 255.
  std::vector<int> back(255, -1);
  ASSERT_EQ(Config_GetFreqPoint(c(), s(), &count, back.data(), 255), QUENNET_OK);
  ASSERT_EQ(count, QUENNET_MAX_SET_FREQ_POINTS);
  for (int i = 0; i < count; ++i) EXPECT_EQ(back[i], i) << i;  // the low byte travelled
  EXPECT_EQ(back[QUENNET_MAX_SET_FREQ_POINTS], -1);

  // The one-point form stays distinct from a list of one.
  const int one[] = {7};
  ASSERT_EQ(Config_SetFreqPoint(c(), s(), 0, one, 255), QUENNET_OK);
  ASSERT_EQ(Config_GetFreqPoint(c(), s(), &count, back.data(), 255), QUENNET_OK);
  // The count tells the two forms apart: 0 with one value for the one-point form, 1 for a list of
  // one. The point itself is 7 in both.
  EXPECT_EQ(count, 0);
  EXPECT_EQ(back[0], 7);
  ASSERT_EQ(Config_SetFreqPoint(c(), s(), 1, one, 255), QUENNET_OK);
  ASSERT_EQ(Config_GetFreqPoint(c(), s(), &count, back.data(), 255), QUENNET_OK);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(back[0], 7);
}

TEST_P(RoundTrip, AntennaModesAndSensitivity) {
  ASSERT_EQ(Config_SetAntenna(c(), s(), 2, 255), QUENNET_OK);
  int antenna = -1, extra = -1;
  ASSERT_EQ(Config_GetAntenna(c(), s(), &antenna, &extra, 255), QUENNET_OK);
  EXPECT_EQ(antenna, 2);
  EXPECT_EQ(extra, model().antenna().connected);

  ASSERT_EQ(Config_SetSingleFastTagMode(c(), s(), 1, 255), QUENNET_OK);
  unsigned char mode = 0xA5;
  ASSERT_EQ(Config_GetSingleFastTagMode(c(), s(), &mode, 255), QUENNET_OK);
  EXPECT_EQ(mode, 1);

  ASSERT_EQ(Config_SetTestMode(c(), s(), 0x102, 255), QUENNET_OK);
  // Only the low byte is kept: 0x102 is 256 + 2, so the model holds 2.
  EXPECT_EQ(model().test_mode(), 2);

  // 200 does not fit a signed byte; sign extension on the way back would give -56.
  ASSERT_EQ(Activty_SetSensitivity(c(), s(), 200, 255), QUENNET_OK);
  EXPECT_EQ(model().parameter(111), 200);
  int sensitivity = -1;
  ASSERT_EQ(Activty_GetSensitivity(c(), s(), &sensitivity, 255), QUENNET_OK);
  EXPECT_EQ(sensitivity, 200);
}

TEST_P(RoundTrip, PortsAndClock) {
  ASSERT_EQ(Config_SetOutPort(c(), s(), 2, 1, 255), QUENNET_OK);
  EXPECT_EQ(model().output_port(2), std::optional<std::uint8_t>(1));
  model().set_input_port(3, 0x55);
  unsigned char value = 0;
  ASSERT_EQ(Config_GetInPort(c(), s(), 3, &value, 255), QUENNET_OK);
  EXPECT_EQ(value, 0x55);
  // A port the reader does not have is its refusal, and the value stays.
  EXPECT_EQ(Config_GetInPort(c(), s(), 200, &value, 255), QUENNET_ERR_REPLY);
  EXPECT_EQ(value, 0x55);

  // Seven different values, so any two fields exchanged on the way would fail the comparison.
  ASSERT_EQ(Config_SetReaderTime(c(), s(), ReaderTime{26, 12, 15, 4, 30, 59, 2}, 255), QUENNET_OK);
  ReaderTime time{};
  ASSERT_EQ(Config_GetReaderTime(c(), s(), &time, 255), QUENNET_OK);
  EXPECT_EQ(Bytes({time.first, time.second, time.third, time.fourth, time.fifth, time.sixth, time.seventh}),
            Bytes({26, 12, 15, 4, 30, 59, 2}));
}

TEST_P(RoundTrip, TagMemoryThroughAccessBytes) {
  sim::Tag tag;
  tag.id = {0xE2, 0x00, 0x00, 0x01, 0xAA, 0xBB, 0xCC, 0xDD};
  tag.antenna = 2;
  tag.access = sim::AccessBytes{1, 2, 3, 4};
  // This locked tag alone in the field: the tag commands act on the first tag.
  model().clear_tags();
  model().add_tag(tag);
  const unsigned char access[] = {1, 2, 3, 4};
  // XON, XOFF, CR and LF as data: a serial line that is not raw would swallow or translate them.
  const unsigned char data[] = {0x11, 0x13, 0x0D, 0x0A};
  unsigned char head[5 + 4] = {};
  ASSERT_EQ(Activty_TagWrite(c(), s(), access, 0x10, 4, data, head, 255), QUENNET_OK);
  // The head is the antenna number, then the last four of the eight id bytes.
  const Bytes expected_head = {2, 0xAA, 0xBB, 0xCC, 0xDD};
  EXPECT_EQ(Bytes(head, head + 5), expected_head);

  unsigned char read[5 + 4] = {};
  ASSERT_EQ(Activty_TagRead(c(), s(), access, 0x10, 4, read, 255), QUENNET_OK);
  EXPECT_EQ(Bytes(read, read + 5), expected_head);
  // The data read follows the five head bytes, so it fills read[5] to read[8].
  EXPECT_EQ(Bytes(read + 5, read + 9), Bytes(data, data + 4));

  const unsigned char wrong[] = {9, 9, 9, 9};
  unsigned char untouched[9];
  // The filling makes any write by the refused read visible, in the head as well as in the data.
  std::fill(std::begin(untouched), std::end(untouched), 0xA5);
  EXPECT_EQ(Activty_TagRead(c(), s(), wrong, 0x10, 4, untouched, 255), QUENNET_ERR_REPLY);
  EXPECT_EQ(Bytes(untouched, untouched + 9), Bytes(9, 0xA5));

  unsigned char control_head[5] = {};
  ASSERT_EQ(Activty_TagControl(c(), s(), access, 0x42, control_head, 255), QUENNET_OK);
  EXPECT_EQ(model().tags()[0].last_control, std::optional<std::uint8_t>(0x42));
}

TEST_P(RoundTrip, TagRecordsAndReaderStatus) {
  model().clear_tags();
  for (std::uint8_t i = 0; i < 3; ++i) {
    sim::Tag tag;
    tag.id = {0xE2, 0, 0, 0, 0, 0, 0, i};
    model().add_tag(tag);
  }
  ASSERT_EQ(Activty_TagDiscern(c(), s(), 255), QUENNET_OK);
  // Copied before the fetch, because fetching empties the waiting list; afterwards there would be
  // nothing to compare with.
  const auto expected = model().waiting_records();
  ASSERT_EQ(expected.size(), 3u);

  std::vector<unsigned char> records(255 * QUENNET_TAG_RECORD_SIZE, 0xA5);
  int count = -1;
  ASSERT_EQ(Activty_GetTagData(c(), s(), records.data(), &count, 255), QUENNET_OK);
  ASSERT_EQ(count, 3);
  for (std::size_t j = 0; j < 3; ++j) {
    // Records lie end to end, 11 bytes each: record 2 takes bytes 22 to 32.
    EXPECT_EQ(Bytes(records.begin() + static_cast<long>(j * 11), records.begin() + static_cast<long>(j * 11 + 11)),
              Bytes(expected[j].begin(), expected[j].end()))
        << j;
  }
  // Three records end at byte 32, so byte 33 must still hold the filling.
  EXPECT_EQ(records[33], 0xA5);
  // The first fetch took all three records; an empty list is a success with count 0, not an error.
  ASSERT_EQ(Activty_GetTagData(c(), s(), records.data(), &count, 255), QUENNET_OK);
  EXPECT_EQ(count, 0);

  ASSERT_EQ(Activty_CloseRF(c(), s(), 255), QUENNET_OK);
  EXPECT_FALSE(model().rf_on());

  model().set_reader_status(9);
  unsigned char status = 0;
  ASSERT_EQ(Activty_GetReaderStatus(c(), s(), &status, 255), QUENNET_OK);
  EXPECT_EQ(status, 9);
}

// The generator's result becomes part of the test name, so it must differ for each link and hold
// only characters googletest accepts there.
INSTANTIATE_TEST_SUITE_P(BothLinks, RoundTrip, testing::Values(LinkKind::Tcp, LinkKind::Pty),
                         [](const auto& param_info) { return link_name(param_info.param); });

}  // namespace
}  // namespace quennet
