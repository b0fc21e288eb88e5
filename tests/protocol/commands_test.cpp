/*
 * Runs the command rows against a simulated reader and checks the frames that reach it, the result
 * code and what the outputs hold afterwards. A test plants a fault, which fixes how the simulator
 * answers, then makes the call and inspects both sides. The frame list belongs to the reader
 * object, so the exact comparisons rely on a new reader for each test. Wrong links and arguments
 * must be refused with nothing sent. Runs over parameter memory have tests of their own because
 * they take one frame per byte and can stop halfway.
 */
#include "command_cases.h"
#include "../support/simulated_reader.h"

#include <quennet/sim/frame_codec.h>

#include <gtest/gtest.h>

#include <memory>
#include <span>
#include <string>
#include <tuple>

namespace quennet {
namespace {

using namespace testing_support;

// ---- Every command: its frames and the decoding of a good reply, over both links ----------

class CommandTable : public testing::TestWithParam<std::tuple<LinkKind, CommandCase>> {
 protected:
  // Builds a new reader and link for each test, so the received frames are this test's alone. A
  // failed assertion here keeps the test body from running on a link that did not open.
  void SetUp() override {
    reader_ = std::make_unique<SimulatedReader>(std::get<0>(GetParam()));
    ASSERT_EQ(reader_->open_result(), QUENNET_OK);
  }
  const CommandCase& row() const { return std::get<1>(GetParam()); }
  // The reader answers the case's command with exactly `reply`.
  void answer_with(const Bytes& reply) {
    // The canned bytes go out as they stand, without being encoded again, which is how a wrong
    // checksum can be delivered. Byte 3 of a command frame is its code, so the fault applies to
    // the command this row sends.
    sim::Fault canned;
    canned.reply = reply;
    reader_->sim.set_fault(row().frame[3], canned);
  }
  // Both handles are passed whichever link is in use; the one for the other link has to be zero,
  // or the call would fail with QUENNET_ERR_LINK_CHOICE.
  int call(Outputs& out) { return row().call(reader_->hCom(), reader_->sock(), out); }

  std::unique_ptr<SimulatedReader> reader_;
};

TEST_P(CommandTable, SendsItsFrameAndDecodesTheReply) {
  answer_with(row().reply);
  Outputs out;
  ASSERT_EQ(call(out), QUENNET_OK);
  // Comparing the whole list, not just its last entry, also rules out a repeated or additional
  // frame.
  EXPECT_EQ(reader_->sim.received_frames(), std::vector<Bytes>{row().frame});
  if (row().check != nullptr) row().check(out);
  else EXPECT_TRUE(out.untouched());
}

TEST_P(CommandTable, WrongChecksumLeavesOutputsAlone) {
  Bytes reply = row().reply;
  // Adding one spoils the checksum whatever its value, and the cast lets 0xFF wrap to 0x00. The
  // data before it stays good, so a call that decoded first and verified later would be caught by
  // the untouched check.
  reply.back() = static_cast<std::uint8_t>(reply.back() + 1);
  answer_with(reply);
  Outputs out;
  EXPECT_EQ(call(out), QUENNET_ERR_CHECKSUM);
  EXPECT_TRUE(out.untouched());
}

TEST_P(CommandTable, RefusalLeavesOutputsAlone) {
  const Bytes& good = row().reply;
  // Re-encodes the row's data with status 1 and a matching checksum, so the status is the one
  // thing wrong. The data starts after 4 leading bytes and ends before the checksum: a 7-byte
  // version reply yields 7 - 5 = 2 bytes. The address comes from the good reply, because one row
  // talks to reader 0x07 instead of 0xFF.
  answer_with(sim::encode_reply(good[1], 1, std::span(good).subspan(4, good.size() - 5)));
  Outputs out;
  EXPECT_EQ(call(out), QUENNET_ERR_REPLY);
  EXPECT_TRUE(out.untouched());
}

// A reply with a good checksum but fewer data bytes than the command decodes (status only, or
// one byte short) is refused, and the checksum byte and the buffer's zeros are not handed out as
// data. Set commands read no data: a status-only reply is their good reply above.
TEST_P(CommandTable, ReplyTooShortForTheCommandIsRefusedAndLeavesOutputsAlone) {
  // Besides having nothing to test, a row with 0 would make decoded - 1 below wrap to a huge
  // unsigned number.
  if (row().decoded == 0) GTEST_SKIP() << "a set command";
  const Bytes& good = row().reply;
  const std::span<const std::uint8_t> data = std::span(good).subspan(4, good.size() - 5);
  // first(carried) below requires that many bytes to exist, so a row whose decoded value exceeds
  // its own reply must stop here.
  ASSERT_GE(data.size(), row().decoded) << "the row's own reply must carry what it decodes";
  // Tries no data at all and one byte too few. The longest tag read, with 253 decoded bytes, is
  // tried with 0 and 252; a row that decodes a single byte runs the empty reply twice.
  for (const std::size_t carried : {std::size_t{0}, row().decoded - 1}) {
    answer_with(sim::encode_reply(good[1], 0, data.first(carried)));
    Outputs out;
    EXPECT_EQ(call(out), QUENNET_ERR_REPLY) << carried << " data bytes";
    EXPECT_TRUE(out.untouched()) << carried << " data bytes";
  }
}

// Test names must be unique within the suite and may not contain spaces or punctuation, so a new
// row needs a distinct name made of letters and digits. The link name in front separates the two
// runs of each row.
std::string case_name(const testing::TestParamInfo<std::tuple<LinkKind, CommandCase>>& info) {
  return link_name(std::get<0>(info.param)) + std::get<1>(info.param).name;
}

INSTANTIATE_TEST_SUITE_P(Commands, CommandTable,
                         testing::Combine(testing::Values(LinkKind::Tcp, LinkKind::Pty),
                                          testing::ValuesIn(command_cases())),
                         case_name);

// A silent reader, on the serial link, where it used to pass for an empty valid reply. (The
// TCP link's 2 s time-out has its own tests.)
class SilentReader : public testing::TestWithParam<CommandCase> {};

TEST_P(SilentReader, IsAReceiveFailureAndLeavesOutputsAlone) {
  SimulatedReader reader(LinkKind::Pty);
  ASSERT_EQ(reader.open_result(), QUENNET_OK);
  sim::Fault silent;
  silent.silent = true;
  // Giving no command code makes the silence apply whichever command the row sends.
  reader.sim.set_fault(std::nullopt, silent);
  Outputs out;
  // Each row waits here until the serial time-out expires, so every row added to the table
  // lengthens the run.
  EXPECT_EQ(GetParam().call(reader.hCom(), reader.sock(), out), QUENNET_ERR_RECEIVE);
  EXPECT_TRUE(out.untouched());
}

INSTANTIATE_TEST_SUITE_P(Commands, SilentReader, testing::ValuesIn(command_cases()),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// ---- Refused before anything is sent ------------------------------------------------------

TEST(CommandArguments, ExactlyOneLinkOrNothingIsSent) {
  SimulatedReader reader(LinkKind::Tcp);
  for (const CommandCase& row : command_cases()) {
    Outputs out;
    // Neither handle, then both: the two ways of not naming exactly one link. The second call
    // reuses the open socket as hCom, since the choice has to be refused before either handle is
    // used.
    EXPECT_EQ(row.call(0, 0, out), QUENNET_ERR_LINK_CHOICE) << row.name;
    EXPECT_EQ(row.call(reader.sock(), reader.sock(), out), QUENNET_ERR_LINK_CHOICE) << row.name;
    EXPECT_TRUE(out.untouched()) << row.name;
  }
  EXPECT_TRUE(reader.sim.received_frames().empty());
}

// The calls take just the socket and pass 0 for hCom themselves, so the link choice is valid and
// the argument is left as the reason for a refusal.
struct ArgumentCase {
  const char* what;
  int (*call)(QuennetHandle sock);
};

// Scratch space shared by the rows below. It is larger than the counts they pass, up to 256 bytes
// and 145 ints, so a call that failed to refuse would still stay inside it. The contents do not
// matter, as nothing should be read or written.
unsigned char g_bytes[300];
int g_ints[256];
const unsigned char* const g_in = g_bytes;

// Each row has one bad argument and is otherwise valid, so the error can be traced to it. Counts
// are tried just outside their limits: a tag write of 54 where 53 is the most that fits. A null
// list is refused even for 0 points, because that form still sends one, while a tag write of 0
// bytes may have null data and so is tested here with 1. Parameter count 256 is refused although
// the table's 257 counts as 1.
const ArgumentCase kBadArguments[] = {
    {"version major", [](QuennetHandle s) { return Config_GetLocatorVersion(0, s, nullptr, g_bytes, 255); }},
    {"version minor", [](QuennetHandle s) { return Config_GetLocatorVersion(0, s, g_bytes, nullptr, 255); }},
    {"set network ip", [](QuennetHandle s) { return Config_SetIntrnetAccess(0, s, nullptr, g_in, g_in, g_in, 255); }},
    {"set network value16", [](QuennetHandle s) { return Config_SetIntrnetAccess(0, s, g_in, g_in, g_in, nullptr, 255); }},
    {"get network mask", [](QuennetHandle s) { return Config_GetIntrnetAccess(0, s, g_bytes, nullptr, g_bytes, g_bytes, 255); }},
    {"get network gateway", [](QuennetHandle s) { return Config_GetIntrnetAccess(0, s, g_bytes, g_bytes, nullptr, g_bytes, 255); }},
    {"parameter set count 0", [](QuennetHandle s) { return Parameter_SetReader(0, s, QUENNET_PARAM_MAC, 0, g_in, 255); }},
    {"parameter set count 256", [](QuennetHandle s) { return Parameter_SetReader(0, s, QUENNET_PARAM_MAC, 256, g_in, 255); }},
    {"parameter set data", [](QuennetHandle s) { return Parameter_SetReader(0, s, QUENNET_PARAM_MAC, 6, nullptr, 255); }},
    {"parameter get count 0", [](QuennetHandle s) { return Parameter_GetReader(0, s, QUENNET_PARAM_MAC, 0, g_bytes, 255); }},
    {"parameter get count -1", [](QuennetHandle s) { return Parameter_GetReader(0, s, QUENNET_PARAM_MAC, -1, g_bytes, 255); }},
    {"parameter get data", [](QuennetHandle s) { return Parameter_GetReader(0, s, QUENNET_PARAM_MAC, 6, nullptr, 255); }},
    {"set power", [](QuennetHandle s) { return Config_SetRfPower(0, s, nullptr, 255); }},
    {"get power", [](QuennetHandle s) { return Config_GetRfPower(0, s, nullptr, 255); }},
    {"set points -1", [](QuennetHandle s) { return Config_SetFreqPoint(0, s, -1, g_ints, 255); }},
    {"set points 145", [](QuennetHandle s) { return Config_SetFreqPoint(0, s, 145, g_ints, 255); }},
    {"set points list", [](QuennetHandle s) { return Config_SetFreqPoint(0, s, 0, nullptr, 255); }},
    {"get points count", [](QuennetHandle s) { return Config_GetFreqPoint(0, s, nullptr, g_ints, 255); }},
    {"get points list", [](QuennetHandle s) { return Config_GetFreqPoint(0, s, g_ints, nullptr, 255); }},
    {"get antenna", [](QuennetHandle s) { return Config_GetAntenna(0, s, nullptr, g_ints, 255); }},
    {"get antenna extra", [](QuennetHandle s) { return Config_GetAntenna(0, s, g_ints, nullptr, 255); }},
    {"get tag mode", [](QuennetHandle s) { return Config_GetSingleFastTagMode(0, s, nullptr, 255); }},
    {"get sensitivity", [](QuennetHandle s) { return Activty_GetSensitivity(0, s, nullptr, 255); }},
    {"get in port", [](QuennetHandle s) { return Config_GetInPort(0, s, 1, nullptr, 255); }},
    {"get time", [](QuennetHandle s) { return Config_GetReaderTime(0, s, nullptr, 255); }},
    {"tag control access", [](QuennetHandle s) { return Activty_TagControl(0, s, nullptr, 1, g_bytes, 255); }},
    {"tag control head", [](QuennetHandle s) { return Activty_TagControl(0, s, g_in, 1, nullptr, 255); }},
    {"tag read -1", [](QuennetHandle s) { return Activty_TagRead(0, s, g_in, 0, -1, g_bytes, 255); }},
    {"tag read 256", [](QuennetHandle s) { return Activty_TagRead(0, s, g_in, 0, 256, g_bytes, 255); }},
    {"tag read head", [](QuennetHandle s) { return Activty_TagRead(0, s, g_in, 0, 4, nullptr, 255); }},
    {"tag write -1", [](QuennetHandle s) { return Activty_TagWrite(0, s, g_in, 0, -1, g_in, g_bytes, 255); }},
    {"tag write 54", [](QuennetHandle s) { return Activty_TagWrite(0, s, g_in, 0, 54, g_in, g_bytes, 255); }},
    {"tag write data", [](QuennetHandle s) { return Activty_TagWrite(0, s, g_in, 0, 1, nullptr, g_bytes, 255); }},
    {"tag write access", [](QuennetHandle s) { return Activty_TagWrite(0, s, nullptr, 0, 1, g_in, g_bytes, 255); }},
    {"tag records", [](QuennetHandle s) { return Activty_GetTagData(0, s, nullptr, g_ints, 255); }},
    {"tag record count", [](QuennetHandle s) { return Activty_GetTagData(0, s, g_bytes, nullptr, 255); }},
    {"reader status", [](QuennetHandle s) { return Activty_GetReaderStatus(0, s, nullptr, 255); }},
};

TEST(CommandArguments, OutOfRangeOrMissingIsRefusedAndNothingIsSent) {
  SimulatedReader reader(LinkKind::Tcp);
  ASSERT_EQ(reader.open_result(), QUENNET_OK);
  // One reader serves all the rows; the empty frame list checked after the loop therefore covers
  // every one of them.
  for (const ArgumentCase& c : kBadArguments) EXPECT_EQ(c.call(reader.sock()), QUENNET_ERR_ARGUMENT) << c.what;
  EXPECT_TRUE(reader.sim.received_frames().empty());
}

// ---- Parameter memory runs -------------------------------------------------------------------

class ParameterRun : public testing::TestWithParam<LinkKind> {
 protected:
  void SetUp() override { ASSERT_EQ(reader_.open_result(), QUENNET_OK); }
  sim::ReaderModel& model() { return reader_.sim.model(); }
  std::vector<Bytes> frames() const { return reader_.sim.received_frames(); }

  SimulatedReader reader_{GetParam()};
};

TEST_P(ParameterRun, ReadsOneFramePerByte) {
  const Bytes mac = {0x00, 0xE0, 0x4C, 0x55, 0x48, 0x00};
  // Fills the simulator's memory directly instead of through the library, so the read is tested
  // without relying on the write command.
  for (std::uint8_t i = 0; i < 6; ++i) model().set_parameter(static_cast<std::uint8_t>(176 + i), mac[i]);
  unsigned char data[7];
  std::fill(std::begin(data), std::end(data), 0xA5);
  ASSERT_EQ(Parameter_GetReader(reader_.hCom(), reader_.sock(), 176, 6, data, 255), QUENNET_OK);
  EXPECT_EQ(Bytes(data, data + 6), mac);
  EXPECT_EQ(data[6], 0xA5);
  const std::vector<Bytes> sent = frames();
  ASSERT_EQ(sent.size(), 6u);
  EXPECT_EQ(sent[0], (Bytes{0x0A, 0xFF, 0x03, 0x24, 0xB0, 0x20}));
  // Byte 4 of a read frame is the address, which must step from 0xB0 (176) to 0xB5 (181), one
  // frame for each byte wanted.
  for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(sent[i][4], 0xB0 + i);
}

TEST_P(ParameterRun, WritesMacAndDestinationBlocks) {
  const unsigned char mac[] = {0x00, 0xE0, 0x4C, 0x55, 0x48, 0x00};
  // 192.168.1.50, port 300 least significant byte first.
  const unsigned char destination[] = {0xC0, 0xA8, 0x01, 0x32, 0x2C, 0x01};
  ASSERT_EQ(Parameter_SetReader(reader_.hCom(), reader_.sock(), 176, 6, mac, 255), QUENNET_OK);
  // 176 + 6 is 182, so this block starts right behind the first. The two can be checked below as
  // one stretch of 12 bytes, written by 12 frames.
  ASSERT_EQ(Parameter_SetReader(reader_.hCom(), reader_.sock(), 182, 6, destination, 255), QUENNET_OK);
  const auto memory = model().parameters();
  EXPECT_EQ(Bytes(memory.begin() + 176, memory.begin() + 188),
            (Bytes{0x00, 0xE0, 0x4C, 0x55, 0x48, 0x00, 0xC0, 0xA8, 0x01, 0x32, 0x2C, 0x01}));
  EXPECT_EQ(frames().size(), 12u);
}

TEST_P(ParameterRun, AddressWrapsFrom255To0) {
  const unsigned char data[] = {0x11, 0x22};
  ASSERT_EQ(Parameter_SetReader(reader_.hCom(), reader_.sock(), 255, 2, data, 255), QUENNET_OK);
  // Each write frame carries an address and a value. The second address is 255 + 1 cut to a byte,
  // so 0x22 goes to address 0; the read below has to wrap in the same way to fetch it back.
  EXPECT_EQ(frames(), (std::vector<Bytes>{sim::encode_command(0xFF, 0x23, Bytes{0xFF, 0x11}),
                                          sim::encode_command(0xFF, 0x23, Bytes{0x00, 0x22})}));
  unsigned char back[2] = {};
  ASSERT_EQ(Parameter_GetReader(reader_.hCom(), reader_.sock(), 255, 2, back, 255), QUENNET_OK);
  EXPECT_EQ(Bytes(back, back + 2), (Bytes{0x11, 0x22}));
}

TEST_P(ParameterRun, ReadFailingAtTheThirdByteKeepsTheFirstTwo) {
  for (std::uint8_t i = 0; i < 6; ++i) model().set_parameter(static_cast<std::uint8_t>(176 + i), static_cast<std::uint8_t>(0x10 + i));
  sim::Fault quiet_after_two;
  // The first two reads are answered and the third is not, so the failure falls in the middle of
  // the run.
  quiet_after_two.silent_after = 2;
  reader_.sim.set_fault(0x24, quiet_after_two);
  unsigned char data[6];
  std::fill(std::begin(data), std::end(data), 0xA5);
  const int result = Parameter_GetReader(reader_.hCom(), reader_.sock(), 176, 6, data, 255);
  EXPECT_EQ(result, QUENNET_ERR_RECEIVE);
  // Bytes are handed over as they arrive and are not taken back on failure, unlike the
  // single-frame commands, whose outputs stay untouched. A caller that gets an error may therefore
  // hold a partly filled buffer. Three frames were sent: two answered and the one that timed out.
  EXPECT_EQ(Bytes(data, data + 6), (Bytes{0x10, 0x11, 0xA5, 0xA5, 0xA5, 0xA5}));
  EXPECT_EQ(frames().size(), 3u);
}

TEST_P(ParameterRun, WriteFailingStopsTheRun) {
  sim::Fault refuse;
  // Any nonzero status is a refusal. It hits the first write, so the single frame counted below
  // shows that bytes 2 and 3 were not attempted.
  refuse.status = 4;
  reader_.sim.set_fault(0x23, refuse);
  const unsigned char data[] = {1, 2, 3};
  EXPECT_EQ(Parameter_SetReader(reader_.hCom(), reader_.sock(), 10, 3, data, 255), QUENNET_ERR_REPLY);
  EXPECT_EQ(frames().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(BothLinks, ParameterRun, testing::Values(LinkKind::Tcp, LinkKind::Pty),
                         [](const auto& param_info) { return link_name(param_info.param); });

// ---- The records --------------------------------------------------------------------------

TEST(Records, AssignmentCopiesEveryField) {
  ReaderTime time{};
  const ReaderTime source{1, 2, 3, 4, 5, 6, 7};
  // Binding the result of the assignment and comparing addresses shows that it yields the
  // left-hand object itself, not a copy.
  ReaderTime& assigned = (time = source);
  EXPECT_EQ(&assigned, &time);
  EXPECT_EQ(Bytes({time.first, time.second, time.third, time.fourth, time.fifth, time.sixth, time.seventh}),
            Bytes({1, 2, 3, 4, 5, 6, 7}));

  // The two handles get different values, 5 and 9, so swapped fields would be noticed.
  hComSocket handles{0, 0};
  const hComSocket other{5, 9};
  hComSocket& result = (handles = other);
  EXPECT_EQ(&result, &handles);
  EXPECT_EQ(handles.hCom, 5);
  EXPECT_EQ(handles.sock, 9);
}

}  // namespace
}  // namespace quennet
