// The C++ face against the simulator, over TCP and a serial port: typed results, errors that
// name their step, a write of several frames that stops part way, and links that own their
// handles.
#include "simulated_reader.h"

#include <quennet/reader.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace quennet {
namespace {

using namespace testing_support;
namespace command = sim::command;

// Calls the C++ reader class against a simulated reader, then compares what each call returns or
// throws with what the simulator's model holds. The Face cases run over both TCP and a serial
// port, with the model or a fault prepared first and the call made after. The Refused cases go
// through a table of commands over TCP, where the reader refuses the command and both the throwing
// and the error_code form must report it. Faults are set per command code, so other commands are
// still answered. Simulator and reader live in one fixture member, built anew for each test, so no
// fault or setting carries over to the next.
class Face : public testing::TestWithParam<LinkKind> {
 protected:
  // A fatal failure in SetUp makes gtest skip the test body, so no case goes on to use a link that
  // did not open.
  void SetUp() override { ASSERT_EQ(simulated.open_result(), QUENNET_OK); }

  sim::ReaderModel& model() { return simulated.sim.model(); }
  // Within the fixture and its tests this method hides the class of the same name, so the type has
  // to be written quennet::reader there.
  quennet::reader& reader() { return simulated.reader(); }

  // The reader stops answering `code` after `answered` frames of it.
  void go_silent_after(std::uint8_t code, std::size_t answered) {
    sim::Fault fault;
    fault.silent_after = answered;
    simulated.sim.set_fault(code, fault);
  }
  // The reader answers `code` with status `status` and no data.
  void refuse(std::uint8_t code, std::uint8_t status) {
    sim::Fault fault;
    fault.status = status;
    simulated.sim.set_fault(code, fault);
  }

  // Constructed before SetUp runs, with the link kind of the current parameter, so the result of
  // opening is already there to be checked.
  SimulatedReader simulated{GetParam()};
};

TEST_P(Face, ReadsTypedResults) {
  model().set_version({3, 7});
  const firmware_version version = reader().version();
  EXPECT_EQ(version.major, 3);
  EXPECT_EQ(version.minor, 7);

  const mac_address mac = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
  // The MAC lies in consecutive parameters, one byte each: mac[2], 0x22, goes to QUENNET_PARAM_MAC
  // + 2. Filling the model directly tests the read without relying on set_mac, and six different
  // bytes make a swapped order show.
  for (std::size_t at = 0; at < mac.size(); ++at)
    model().set_parameter(static_cast<std::uint8_t>(QUENNET_PARAM_MAC + at), mac[at]);
  EXPECT_EQ(reader().mac(), mac);
}

TEST_P(Face, WritesAndReadsBackTheSettings) {
  const mac_address mac = {0x02, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE};
  reader().set_mac(mac);
  EXPECT_EQ(reader().mac(), mac);

  // Each address differs from the others, so a mix-up of ip, mask and gateway would show in the
  // comparisons below.
  const network_block block{{10, 0, 0, 7}, {255, 255, 0, 0}, {10, 0, 0, 1}, {0x12, 0x34}};
  reader().set_network(block);
  const network_block back = reader().network();
  EXPECT_EQ(back.ip, block.ip);
  EXPECT_EQ(back.mask, block.mask);
  EXPECT_EQ(back.gateway, block.gateway);
  EXPECT_EQ(back.value16, block.value16);

  // The port's number, whatever the byte order in parameter memory (least significant first).
  reader().set_destination({{127, 0, 0, 9}, 0x1F90});
  // 0x1F90 is stored as 0x90 and then 0x1F. The model is checked here because reading back is not
  // enough: a write and a read that both swapped the bytes would cancel out and still return
  // 0x1F90.
  EXPECT_EQ(model().parameter(sim::parameter::kDestinationPort), 0x90);
  EXPECT_EQ(model().parameter(sim::parameter::kDestinationPort + 1), 0x1F);
  const destination to = reader().destination_address();
  EXPECT_EQ(to.ip, (ipv4_address{127, 0, 0, 9}));
  EXPECT_EQ(to.port, 0x1F90);

  // Counted before the call, so the check needs only a rise by one and not a count that starts at
  // zero.
  const std::size_t resets = model().reset_count();
  reader().reset();
  EXPECT_EQ(model().reset_count(), resets + 1);
}

TEST_P(Face, AFailureThrowsWithItsStepAndFunction) {
  // The reader's status does not become the error code: a refusal with status 5 surfaces as
  // QUENNET_ERR_REPLY, and the library's text for that code ends the message of what().
  refuse(command::kVersion, 5);
  try {
    reader().version();
    FAIL() << "no error";
  } catch (const quennet::error& e) {
    EXPECT_EQ(e.code(), make_error_code(QUENNET_ERR_REPLY));
    // Error categories are equal only when they are the same object, so the address is compared:
    // category() has to hand out one instance for codes to compare equal.
    EXPECT_EQ(&e.code().category(), &category());
    EXPECT_STREQ(e.code().category().name(), "quennet");
    EXPECT_STREQ(e.step(), "version read");
    EXPECT_STREQ(e.function(), "Config_GetLocatorVersion");
    // A single read has no frames of a write to count, so total stays 0, in contrast to the 6 of a
    // stopped MAC write.
    EXPECT_EQ(e.progress().total, 0u);
    EXPECT_EQ(std::string(e.what()),
              std::string("version read failed (Config_GetLocatorVersion): ") + Quennet_ResultText(QUENNET_ERR_REPLY));
  }
}

TEST_P(Face, ANonThrowingFormSetsTheCodeAndReturnsZero) {
  model().set_version({3, 7});
  // Starts out holding an error, so the check after the call proves that success clears the code
  // rather than leaving it untouched.
  std::error_code ec = make_error_code(QUENNET_ERR_SEND);
  EXPECT_EQ(reader().version(ec).major, 3);
  EXPECT_FALSE(ec);

  sim::Fault bad_checksum;
  bad_checksum.bad_checksum = true;
  simulated.sim.set_fault(command::kVersion, bad_checksum);
  // The model still holds 3.7 and the call before returned it, so a result of 0.0 shows that a
  // failed call passes on neither the reply's data nor an earlier value.
  const firmware_version failed = reader().version(ec);
  EXPECT_EQ(ec, make_error_code(QUENNET_ERR_CHECKSUM));
  EXPECT_EQ(failed.major, 0);
  EXPECT_EQ(failed.minor, 0);
}

// The MAC goes one byte per exchange: a reader that goes silent after three of them leaves
// three confirmed, the fourth sent and unanswered, and the last two never sent.
TEST_P(Face, AStoppedWriteSaysHowFarItGot) {
  const mac_address before = reader().mac();
  const mac_address mac = {0x02, 0x01, 0x02, 0x03, 0x04, 0x05};
  // Set after the read above and only for the write command, so the three answered frames are all
  // writes: mac[0] to mac[2] are confirmed, and the frame with mac[3] gets no reply.
  go_silent_after(command::kWriteParameter, 3);
  try {
    reader().set_mac(mac);
    FAIL() << "no error";
  } catch (const quennet::error& e) {
    // Silence is a receive failure, distinct from the QUENNET_ERR_REPLY of a refusal and the
    // QUENNET_ERR_CHECKSUM of a damaged reply.
    EXPECT_EQ(e.code(), make_error_code(QUENNET_ERR_RECEIVE));
    EXPECT_STREQ(e.step(), "MAC write");
    EXPECT_STREQ(e.function(), "Parameter_SetReader");
    EXPECT_EQ(e.progress().total, 6u);
    EXPECT_EQ(e.progress().confirmed, 3u);
    EXPECT_TRUE(e.progress().unconfirmed);
  }
  const auto memory = model().parameters();
  for (std::size_t at = 0; at < 3; ++at) EXPECT_EQ(memory[QUENNET_PARAM_MAC + at], mac[at]) << at;
  // Starts at 4 because index 3 is left unchecked on purpose of the contract: its frame was sent
  // without an answer, so the caller cannot know whether the byte was stored. Bytes 4 and 5 must
  // still be the old ones.
  for (std::size_t at = 4; at < 6; ++at) EXPECT_EQ(memory[QUENNET_PARAM_MAC + at], before[at]) << at;
}

TEST_P(Face, TheOtherSettingsCarryTheirTypes) {
  reader().set_rf_power({1, 2, 3, 4});
  EXPECT_EQ(reader().rf_power(), (rf_power_levels{1, 2, 3, 4}));

  reader().set_frequencies({{7, 8, 9}, false});
  frequency_points list = reader().frequencies();
  EXPECT_EQ(list.points, (std::vector<int>{7, 8, 9}));
  EXPECT_FALSE(list.one_point_form);
  // A single point with the flag set replaces the three points before it; both the list and the
  // flag have to survive the round trip.
  reader().set_frequencies({{0x21}, true});
  list = reader().frequencies();
  EXPECT_EQ(list.points, std::vector<int>{0x21});
  EXPECT_TRUE(list.one_point_form);

  reader().set_antenna(2);
  const antenna_setting antenna = reader().antenna();
  EXPECT_EQ(antenna.antenna, 2);
  // set_antenna takes only the antenna number, so extra is compared with what the model reports as
  // connected, not with anything written here.
  EXPECT_EQ(antenna.extra, model().antenna().connected);

  reader().set_tag_mode(1);
  EXPECT_EQ(reader().tag_mode(), 1);
  reader().set_test_mode(3);
  EXPECT_EQ(model().test_mode(), 3);
  reader().set_sensitivity(44);
  EXPECT_EQ(reader().sensitivity(), 44);
  // Checked in the model, not read back. The link is not reopened afterwards: the exchanges that
  // follow go on over the same one, on the serial port too.
  reader().set_baud(3);
  EXPECT_EQ(model().baud_code(), 3);

  reader().set_out_port(2, 1);
  EXPECT_EQ(model().output_port(2), 1);
  // The two port directions are tested from opposite ends: an output is set through the reader and
  // seen in the model, an input is set in the model and seen through the reader.
  model().set_input_port(3, 0x5A);
  EXPECT_EQ(reader().in_port(3), 0x5A);

  const reader_clock time = {0x26, 0x12, 0x18, 0x05, 0x07, 0x30, 0x15};
  reader().set_clock(time);
  EXPECT_EQ(reader().clock(), time);

  model().set_reader_status(7);
  EXPECT_EQ(reader().status(), 7);
  // The call yields no value, so the absence of an error is all there is to check.
  EXPECT_NO_THROW(reader().error_query());
}

TEST_P(Face, TagCommandsCarryTheirTypes) {
  // Has to come first: the records compared below are those waiting in the model after an
  // identification.
  reader().identify_tags();
  // Copied before tag_records() runs, so the comparison holds whether or not fetching the records
  // empties the model's list.
  const std::vector<sim::TagRecord> waiting = model().waiting_records();
  // Without this, two empty lists would compare equal and the test would pass having checked
  // nothing.
  ASSERT_FALSE(waiting.empty());
  const std::vector<tag_record> records = reader().tag_records();
  ASSERT_EQ(records.size(), waiting.size());
  // The size check above is fatal because this loop indexes both lists. std::equal with three
  // iterators takes its length from the reader's record, so the model's record must be at least as
  // long.
  for (std::size_t at = 0; at < records.size(); ++at)
    EXPECT_TRUE(std::equal(records[at].begin(), records[at].end(), waiting[at].begin())) << at;

  const access_bytes any{};
  const unsigned char data[] = {0xDE, 0xAD, 0xBE};
  // Writes three bytes at 0x10 that the next call reads back from the same place. The result is
  // kept because the read and the control command must report an equal one.
  const tag_result written = reader().tag_write(any, 0x10, data, sizeof data);
  const tag_read_result read = reader().tag_read(any, 0x10, 3);
  EXPECT_EQ(read.data, (std::vector<unsigned char>{0xDE, 0xAD, 0xBE}));
  EXPECT_EQ(read.head, written);
  EXPECT_EQ(reader().tag_control(any, 0x42), written);
  EXPECT_EQ(model().tags().front().last_control, 0x42);

  reader().close_rf();
  EXPECT_FALSE(model().rf_on());
}

// Each command, refused by the reader: the throwing form names its step and the export, the
// other sets the code and returns a value-initialised result.
struct RefusedCase {
  const char* name;
  std::uint8_t code;
  // Tells apart rows that share the rest: Mac, Destination and Parameters all send kReadParameter
  // through Parameter_GetReader, and only the step says which of them failed.
  const char* step;
  const char* function;
  std::function<void(quennet::reader&)> run;
  // Runs the non-throwing form; true when its result is value-initialised.
  std::function<bool(quennet::reader&, std::error_code&)> run_quietly;
};

// Serves results that have ==, such as arrays and integers. For the structs below, the plain
// overloads win over the template and compare field by field, coming back here for their array
// members.
template <typename T>
bool zero(const T& value) {
  return value == T{};
}
bool zero(const firmware_version& v) { return v.major == 0 && v.minor == 0; }
bool zero(const network_block& b) { return zero(b.ip) && zero(b.mask) && zero(b.gateway) && zero(b.value16); }
bool zero(const destination& d) { return zero(d.ip) && d.port == 0; }
bool zero(const frequency_points& f) { return f.points.empty() && !f.one_point_form; }
bool zero(const antenna_setting& a) { return a.antenna == 0 && a.extra == 0; }
bool zero(const tag_read_result& r) { return zero(r.head) && r.data.empty(); }

const access_bytes kAny{};
// Serves as tag data and also as the values of the SetParameters row, where its length of two sets
// the expected total.
const unsigned char kTagBytes[] = {1, 2};

// A row whose call returns nothing uses the comma operator to yield true after it, so for that row
// only the error code is really tested. Rows with a result pass it to zero() or check that it is
// empty.
const RefusedCase kRefusedCases[] = {
    {"Version", command::kVersion, "version read", "Config_GetLocatorVersion", [](reader& r) { r.version(); },
     [](reader& r, std::error_code& ec) { return zero(r.version(ec)); }},
    {"Reset", command::kReset, "reset", "Config_ResetReader", [](reader& r) { r.reset(); },
     [](reader& r, std::error_code& ec) { return r.reset(ec), true; }},
    {"Baud", command::kSetBaudCode, "baud rate write", "Config_SetReaderBaud", [](reader& r) { r.set_baud(1); },
     [](reader& r, std::error_code& ec) { return r.set_baud(1, ec), true; }},
    {"ErrorQuery", command::kErrorQuery, "error query", "ErrorQuery", [](reader& r) { r.error_query(); },
     [](reader& r, std::error_code& ec) { return r.error_query(ec), true; }},
    {"Network", command::kGetNetworkBlock, "network block read", "Config_GetIntrnetAccess",
     [](reader& r) { r.network(); }, [](reader& r, std::error_code& ec) { return zero(r.network(ec)); }},
    {"SetNetwork", command::kSetNetworkBlock, "network block write", "Config_SetIntrnetAccess",
     [](reader& r) { r.set_network({}); }, [](reader& r, std::error_code& ec) { return r.set_network({}, ec), true; }},
    {"Mac", command::kReadParameter, "MAC read", "Parameter_GetReader", [](reader& r) { r.mac(); },
     [](reader& r, std::error_code& ec) { return zero(r.mac(ec)); }},
    {"Destination", command::kReadParameter, "destination read", "Parameter_GetReader",
     [](reader& r) { r.destination_address(); },
     [](reader& r, std::error_code& ec) { return zero(r.destination_address(ec)); }},
    {"SetDestination", command::kWriteParameter, "destination write", "Parameter_SetReader",
     [](reader& r) { r.set_destination({}); },
     [](reader& r, std::error_code& ec) { return r.set_destination({}, ec), true; }},
    {"Parameters", command::kReadParameter, "parameter read", "Parameter_GetReader",
     [](reader& r) { r.parameters<3>(10); },
     [](reader& r, std::error_code& ec) { return zero(r.parameters<3>(10, ec)); }},
    {"SetParameters", command::kWriteParameter, "parameter write", "Parameter_SetReader",
     [](reader& r) { r.set_parameters(10, kTagBytes, 2); },
     [](reader& r, std::error_code& ec) {
       write_progress progress;
       r.set_parameters(10, kTagBytes, 2, ec, progress);
       // Two bytes make two frames. The first is refused, so none is confirmed, and a refused
       // frame counts as unconfirmed just as an unanswered one does.
       return progress.total == 2 && progress.confirmed == 0 && progress.unconfirmed;
     }},
    {"RfPower", command::kGetRfPower, "RF power read", "Config_GetRfPower", [](reader& r) { r.rf_power(); },
     [](reader& r, std::error_code& ec) { return zero(r.rf_power(ec)); }},
    {"SetRfPower", command::kSetRfPower, "RF power write", "Config_SetRfPower", [](reader& r) { r.set_rf_power({}); },
     [](reader& r, std::error_code& ec) { return r.set_rf_power({}, ec), true; }},
    {"Frequencies", command::kGetFrequencyList, "frequency points read", "Config_GetFreqPoint",
     [](reader& r) { r.frequencies(); }, [](reader& r, std::error_code& ec) { return zero(r.frequencies(ec)); }},
    {"SetFrequencies", command::kSetFrequencyList, "frequency points write", "Config_SetFreqPoint",
     [](reader& r) {
       r.set_frequencies({{1}, false});
     },
     [](reader& r, std::error_code& ec) {
       return r.set_frequencies({{1}, false}, ec), true;
     }},
    {"Antenna", command::kGetAntenna, "antenna read", "Config_GetAntenna", [](reader& r) { r.antenna(); },
     [](reader& r, std::error_code& ec) { return zero(r.antenna(ec)); }},
    {"SetAntenna", command::kSetAntenna, "antenna write", "Config_SetAntenna", [](reader& r) { r.set_antenna(1); },
     [](reader& r, std::error_code& ec) { return r.set_antenna(1, ec), true; }},
    {"TagMode", command::kGetTagMode, "tag mode read", "Config_GetSingleFastTagMode", [](reader& r) { r.tag_mode(); },
     [](reader& r, std::error_code& ec) { return zero(r.tag_mode(ec)); }},
    {"SetTagMode", command::kSetTagMode, "tag mode write", "Config_SetSingleFastTagMode",
     [](reader& r) { r.set_tag_mode(1); }, [](reader& r, std::error_code& ec) { return r.set_tag_mode(1, ec), true; }},
    {"SetTestMode", command::kSetTestMode, "test mode write", "Config_SetTestMode",
     [](reader& r) { r.set_test_mode(1); },
     [](reader& r, std::error_code& ec) { return r.set_test_mode(1, ec), true; }},
    {"Sensitivity", command::kReadParameter, "sensitivity read", "Activty_GetSensitivity",
     [](reader& r) { r.sensitivity(); }, [](reader& r, std::error_code& ec) { return zero(r.sensitivity(ec)); }},
    {"SetSensitivity", command::kWriteParameter, "sensitivity write", "Activty_SetSensitivity",
     [](reader& r) { r.set_sensitivity(1); },
     [](reader& r, std::error_code& ec) { return r.set_sensitivity(1, ec), true; }},
    {"OutPort", command::kSetOutputPort, "output port write", "Config_SetOutPort",
     [](reader& r) { r.set_out_port(1, 1); },
     [](reader& r, std::error_code& ec) { return r.set_out_port(1, 1, ec), true; }},
    {"InPort", command::kGetInputPort, "input port read", "Config_GetInPort", [](reader& r) { r.in_port(1); },
     [](reader& r, std::error_code& ec) { return zero(r.in_port(1, ec)); }},
    {"Clock", command::kGetClock, "clock read", "Config_GetReaderTime", [](reader& r) { r.clock(); },
     [](reader& r, std::error_code& ec) { return zero(r.clock(ec)); }},
    {"SetClock", command::kSetClock, "clock write", "Config_SetReaderTime", [](reader& r) { r.set_clock({}); },
     [](reader& r, std::error_code& ec) { return r.set_clock({}, ec), true; }},
    {"IdentifyTags", command::kIdentifyTags, "tag identification", "Activty_TagDiscern",
     [](reader& r) { r.identify_tags(); }, [](reader& r, std::error_code& ec) { return r.identify_tags(ec), true; }},
    {"RfOff", command::kRfOff, "RF off", "Activty_CloseRF", [](reader& r) { r.close_rf(); },
     [](reader& r, std::error_code& ec) { return r.close_rf(ec), true; }},
    {"TagControl", command::kTagControl, "tag control", "Activty_TagControl", [](reader& r) { r.tag_control(kAny, 1); },
     [](reader& r, std::error_code& ec) { return zero(r.tag_control(kAny, 1, ec)); }},
    {"TagRead", command::kTagRead, "tag read", "Activty_TagRead", [](reader& r) { r.tag_read(kAny, 0, 2); },
     [](reader& r, std::error_code& ec) { return zero(r.tag_read(kAny, 0, 2, ec)); }},
    {"TagWrite", command::kTagWrite, "tag write", "Activty_TagWrite",
     [](reader& r) { r.tag_write(kAny, 0, kTagBytes, 2); },
     [](reader& r, std::error_code& ec) { return zero(r.tag_write(kAny, 0, kTagBytes, 2, ec)); }},
    {"TagRecords", command::kGetTagData, "tag data read", "Activty_GetTagData", [](reader& r) { r.tag_records(); },
     [](reader& r, std::error_code& ec) { return r.tag_records(ec).empty(); }},
    {"Status", command::kGetReaderStatus, "status read", "Activty_GetReaderStatus", [](reader& r) { r.status(); },
     [](reader& r, std::error_code& ec) { return zero(r.status(ec)); }},
};

class Refused : public testing::TestWithParam<RefusedCase> {
 protected:
  SimulatedReader simulated{LinkKind::Tcp};
};

TEST_P(Refused, BothFormsReportTheFailure) {
  const RefusedCase& refused = GetParam();
  sim::Fault fault;
  fault.status = 5;
  // Stays in force for the whole test, so the one fault refuses both the throwing call and the
  // quiet call after it.
  simulated.sim.set_fault(refused.code, fault);
  try {
    refused.run(simulated.reader());
    // Records the failure without leaving the test, unlike FAIL(), so the non-throwing form is
    // still exercised when the throwing one misbehaves.
    ADD_FAILURE() << "no error";
  } catch (const quennet::error& e) {
    EXPECT_EQ(e.code(), make_error_code(QUENNET_ERR_REPLY));
    EXPECT_STREQ(e.step(), refused.step);
    EXPECT_STREQ(e.function(), refused.function);
  }
  std::error_code ec;
  EXPECT_TRUE(refused.run_quietly(simulated.reader(), ec));
  EXPECT_EQ(ec, make_error_code(QUENNET_ERR_REPLY));
}

INSTANTIATE_TEST_SUITE_P(Commands, Refused, testing::ValuesIn(kRefusedCases),
                         [](const testing::TestParamInfo<RefusedCase>& refused) {
                           // gtest builds the test's name from this, so each row's name must be
                           // unique and made of letters, digits or underscores.
                           return std::string(refused.param.name);
                         });

INSTANTIATE_TEST_SUITE_P(Links, Face, testing::Values(LinkKind::Tcp, LinkKind::Pty),
                         [](const testing::TestParamInfo<LinkKind>& link) { return link_name(link.param); });

}  // namespace
}  // namespace quennet
