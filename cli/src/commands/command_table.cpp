// The command table and how each command runs; see command_table.h.
//
// A command stops at its first failing exchange: a reader that does not answer costs one
// time-out, not one per step.
#include "commands/command_table.h"

#include "commands/settings_io.h"
#include "doctor/diagnosis.h"
#include "input/typed_text.h"

#include <frame.h>

#include <array>

namespace quennet::cli {
namespace {

// The text of a number the library's header defines, for the help's literal texts.
#define QUENNET_TEXT_OF(number) QUENNET_TEXT_OF_DIGITS(number)
// The second macro level lets the argument expand before # quotes it: if a macro N is 7,
// QUENNET_TEXT_OF(N) gives "7", while calling this one directly would give "N".
#define QUENNET_TEXT_OF_DIGITS(number) #number
// Built from adjacent string literals, which the compiler joins, so it can be placed straight
// after another literal in the table below.
#define QUENNET_SENSITIVITY_HELP "(parameter memory address " QUENNET_TEXT_OF(QUENNET_PARAM_SENSITIVITY) ")"

// Addresses are one byte, so a run of 256 visits each address exactly once wherever it starts; a
// longer one would repeat some.
constexpr int kMaxParameterRun = 256;
constexpr std::size_t kMaxTagRead = 255;
// Enters only the round limit below: (255 + 21) / 22 rounds up to 12, and + 1 makes 13 rounds,
// which leaves one for the empty answer that ends the loop. Records beyond 255 are not cut off by
// this number itself.
constexpr std::size_t kMaxRecords = 255;
// Tag records are fetched until the reader has none left, but never more often than 255
// records could need, so a reader that keeps answering cannot hold the command forever.
constexpr int kMaxRecordRounds = (kMaxRecords + 21) / 22 + 1;

std::string hex(const std::uint8_t* bytes, std::size_t size) { return hex_text(bytes, size); }

// Gives numbers rather than hexadecimal text. Starting from an explicit array makes a size of 0
// come out as [] and not as null.
Json byte_list(const std::uint8_t* bytes, std::size_t size) {
  Json list = Json::array();
  for (std::size_t at = 0; at < size; ++at) list.push_back(bytes[at]);
  return list;
}

// Uses at(), so a word that is missing throws instead of reading past the end; the table's
// positional counts have to cover the indexes used by the prepare functions.
std::uint8_t byte_arg(const CommandArgs& args, std::size_t at, const char* what) {
  return parse_byte(args.words.at(at), what);
}

// The bytes keep the order typed: DEADBEEF gives DE, AD, BE, EF. The size check has to come before
// the indexing, which relies on exactly four bytes.
quennet::access_bytes access_of(const CommandArgs& args) {
  const std::vector<std::uint8_t> bytes = parse_hex(args.access, "--access");
  if (bytes.size() != 4) throw UsageError("--access: \"" + args.access + "\" is not 4 bytes (8 hexadecimal digits)");
  return {bytes[0], bytes[1], bytes[2], bytes[3]};
}

// A command that sends one value byte and decodes nothing.
template <void (quennet::reader::*Set)(int, std::error_code&) noexcept>
Runner set_one_byte(const CommandArgs& args, const char* what, const char* step) {
  // Parsed while the command is prepared, so a malformed value throws before a runner exists and
  // nothing has been sent.
  const int value = byte_arg(args, 0, what);
  // The runner outlives this call, so it copies the value. It copies `step` as a bare pointer, so
  // callers must pass text that lives on, such as the string literals in the table.
  return [value, step](const CommandTarget& target, const SettingsChange&) {
    Outcome outcome;
    std::error_code error;
    (target.reader.*Set)(value, error);
    // The return value can be dropped here because no step follows; a failure is already recorded
    // in the outcome.
    outcome.step_ok(error, step);
    return outcome;
  };
}

// A command with no arguments that reads one byte, shown under `key`.
template <unsigned char (quennet::reader::*Get)(std::error_code&) noexcept>
Runner get_one_byte(const char* step, const char* key) {
  // Both `step` and `key` are kept as pointers and need the same lifetime as the runner, which
  // string literals have.
  return [step, key](const CommandTarget& target, const SettingsChange&) {
    Outcome outcome;
    std::error_code error;
    const unsigned char value = (target.reader.*Get)(error);
    // The value is stored only after the error code is checked, so a failed read leaves the
    // readings an empty object instead of showing a meaningless byte.
    if (outcome.step_ok(error, step)) outcome.readings = {{key, value}};
    return outcome;
  };
}

// A command with no arguments and nothing to decode.
template <void (quennet::reader::*Run)(std::error_code&) noexcept>
Runner plain(const char* step) {
  // Takes no CommandArgs, unlike the prepare signature, so the table wraps it in a small lambda
  // that picks the method and names the step.
  return [step](const CommandTarget& target, const SettingsChange&) {
    Outcome outcome;
    std::error_code error;
    (target.reader.*Run)(error);
    outcome.step_ok(error, step);
    return outcome;
  };
}

// ---- The table ----------------------------------------------------------------------------

Runner prepare_version(const CommandArgs&) {
  return [](const CommandTarget& target, const SettingsChange&) {
    Outcome outcome;
    std::error_code error;
    const quennet::firmware_version version = target.reader.version(error);
    // The version appears both as text and as separate numbers: major 2 and minor 7 give "2.7", 2
    // and 7.
    if (outcome.step_ok(error, "version read"))
      outcome.readings = {{"version", std::to_string(version.major) + "." + std::to_string(version.minor)},
                          {"major", version.major},
                          {"minor", version.minor}};
    return outcome;
  };
}

Runner prepare_network_get(const CommandArgs&) {
  return [](const CommandTarget& target, const SettingsChange&) {
    Outcome outcome;
    Settings settings;
    // read_network_block gets the outcome to record its own failing step. The filter keeps fields
    // outside the block out of the readings, since they were not read and would show defaults.
    if (read_network_block(target, outcome, settings))
      outcome.readings = settings_json(settings, [](const SettingsField& field) { return field.in_network_block; });
    return outcome;
  };
}

Runner prepare_network_set(const CommandArgs& args) {
  SettingsChange change;
  // The field table decides what belongs to the block, so a field newly marked in_network_block
  // becomes required here too; at() throws if its option was not given.
  for (const SettingsField& field : settings_fields())
    if (field.in_network_block) {
      const std::string name(field.name);
      set_settings_field(change, name, args.settings.at(name), "--" + name);
    }
  Settings settings;
  // The change is laid over default settings, not over values read from the reader. The block is
  // written whole, so every field in it has to come from the options.
  change.apply_to(settings);
  return [settings](const CommandTarget& target, const SettingsChange&) {
    Outcome outcome;
    write_network_block(target, outcome, settings);
    return outcome;
  };
}

Runner prepare_param_get(const CommandArgs& args) {
  const int address = byte_arg(args, 0, "ADDRESS");
  // The bounds are checked before the cast, so the count fits an int and is at least 1.
  const int count = static_cast<int>(parse_number(args.words.at(1), 1, kMaxParameterRun, "COUNT"));
  return [address, count](const CommandTarget& target, const SettingsChange&) {
    Outcome outcome;
    // One exchange per byte, as the library reads a run; the address wraps from 255 to 0.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(count));
    // With address 250 and count 10 this reads 250 to 255, then 0 to 3. The mask keeps each
    // address within one byte.
    for (std::size_t at = 0; at < bytes.size(); ++at) {
      std::error_code error;
      bytes[at] = target.reader.parameters<1>((address + static_cast<int>(at)) & 0xFF, error)[0];
      // Returning here drops the bytes already read: the readings are set after the whole run, so
      // a partial run is never shown as a complete one.
      if (!outcome.step_ok(error, "parameter read")) return outcome;
    }
    outcome.readings = {{"address", address}, {"count", count}, {"bytes", hex(bytes.data(), bytes.size())}};
    return outcome;
  };
}

Runner prepare_param_set(const CommandArgs& args) {
  const int address = byte_arg(args, 0, "ADDRESS");
  const std::vector<std::uint8_t> bytes = parse_hex(args.words.at(1), "BYTES");
  // The size is checked after parsing, in bytes and not in digits. An empty argument is refused
  // because there would be nothing to write.
  if (bytes.empty() || bytes.size() > 255) throw UsageError("BYTES: give 1 to 255 bytes");
  // The bytes are captured by value, so the pointer handed to set_parameters stays valid for the
  // whole write, however late the runner is called.
  return [address, bytes](const CommandTarget& target, const SettingsChange&) {
    Outcome outcome;
    std::error_code error;
    quennet::write_progress progress;
    target.reader.set_parameters(address, bytes.data(), bytes.size(), error, progress);
    outcome.step_ok(error, "parameter write");
    return outcome;
  };
}

Runner prepare_settings_get(const CommandArgs&) {
  return [](const CommandTarget& target, const SettingsChange&) {
    Outcome outcome;
    Settings settings;
    // On failure the outcome already names the step that stopped, and the readings stay empty even
    // if earlier parts were read.
    if (read_settings(target, outcome, settings)) outcome.readings = settings_json(settings);
    return outcome;
  };
}

Runner prepare_settings_set(const CommandArgs& args) {
  // Copied out so that the runner holds no reference to `args`, which may be gone when it runs.
  const bool strict = args.strict;
  return [strict](const CommandTarget& target, const SettingsChange& per_reader) {
    // The values to write come from `per_reader`, not from `args`: one runner can serve several
    // readers that each get different settings. The other runners in this table ignore that
    // parameter.
    return write_settings(target, per_reader, strict);
  };
}

Runner prepare_rf_power_get(const CommandArgs&) {
  return [](const CommandTarget& target, const SettingsChange&) {
    Outcome outcome;
    std::error_code error;
    const quennet::rf_power_levels power = target.reader.rf_power(error);
    if (outcome.step_ok(error, "RF power read")) outcome.readings = {{"power", byte_list(power.data(), power.size())}};
    return outcome;
  };
}

Runner prepare_rf_power_set(const CommandArgs& args) {
  quennet::rf_power_levels power{};
  // The loop takes as many words as rf_power_levels has elements; the table's minimum and maximum
  // of 4 for POWER must agree with that size.
  for (std::size_t at = 0; at < power.size(); ++at) power[at] = byte_arg(args, at, "POWER");
  return [power](const CommandTarget& target, const SettingsChange&) {
    Outcome outcome;
    std::error_code error;
    target.reader.set_rf_power(power, error);
    outcome.step_ok(error, "RF power write");
    return outcome;
  };
}

Runner prepare_frequencies_get(const CommandArgs&) {
  return [](const CommandTarget& target, const SettingsChange&) {
    Outcome outcome;
    std::error_code error;
    const quennet::frequency_points list = target.reader.frequencies(error);
    if (outcome.step_ok(error, "frequency points read")) {
      // The count byte as the reader sent it: 0 is the one-point form.
      const std::size_t count = list.one_point_form ? 0 : list.points.size();
      // In the one-point form the count and the list differ on purpose: a single point 7 is shown
      // as count 0 with points [7], so the form stays visible.
      outcome.readings = {{"count", count}, {"points", list.points}};
    }
    return outcome;
  };
}

Runner prepare_frequencies_set(const CommandArgs& args) {
  quennet::frequency_points list;
  for (const std::string& word : args.words) list.points.push_back(parse_byte(word, "POINT"));
  // The message takes the limit from the library's constant, but the table's help for POINT spells
  // it out in digits, so the two have to be changed together.
  if (list.points.size() > QUENNET_MAX_SET_FREQ_POINTS)
    throw UsageError("POINT: at most " + std::to_string(QUENNET_MAX_SET_FREQ_POINTS) + " points");
  // A count of 0 stands for a single point, so it cannot describe a longer list; without this
  // check the form and the list could contradict each other.
  if (args.count_zero && list.points.size() != 1) throw UsageError("--count-zero: give exactly one POINT");
  list.one_point_form = args.count_zero;
  return [list](const CommandTarget& target, const SettingsChange&) {
    Outcome outcome;
    std::error_code error;
    target.reader.set_frequencies(list, error);
    outcome.step_ok(error, "frequency points write");
    return outcome;
  };
}

Runner prepare_antenna_get(const CommandArgs&) {
  return [](const CommandTarget& target, const SettingsChange&) {
    Outcome outcome;
    std::error_code error;
    const quennet::antenna_setting antenna = target.reader.antenna(error);
    // Both values come from one exchange, so they belong to the same answer.
    if (outcome.step_ok(error, "antenna read"))
      outcome.readings = {{"antenna", antenna.antenna}, {"antenna_extra", antenna.extra}};
    return outcome;
  };
}

Runner prepare_sensitivity_get(const CommandArgs&) {
  return [](const CommandTarget& target, const SettingsChange&) {
    Outcome outcome;
    std::error_code error;
    const int sensitivity = target.reader.sensitivity(error);
    if (outcome.step_ok(error, "sensitivity read")) outcome.readings = {{"sensitivity", sensitivity}};
    return outcome;
  };
}

Runner prepare_output_set(const CommandArgs& args) {
  // Word order follows the table's positionals: PORT first, VALUE second. Swapping the rows there
  // would silently swap the two bytes here.
  const int port = byte_arg(args, 0, "PORT");
  const int value = byte_arg(args, 1, "VALUE");
  return [port, value](const CommandTarget& target, const SettingsChange&) {
    Outcome outcome;
    std::error_code error;
    target.reader.set_out_port(port, value, error);
    outcome.step_ok(error, "output port write");
    return outcome;
  };
}

Runner prepare_input_get(const CommandArgs& args) {
  const int port = byte_arg(args, 0, "PORT");
  return [port](const CommandTarget& target, const SettingsChange&) {
    Outcome outcome;
    std::error_code error;
    const unsigned char value = target.reader.in_port(port, error);
    // The port is repeated in the readings so that the value can be read without the command line
    // beside it.
    if (outcome.step_ok(error, "input port read")) outcome.readings = {{"port", port}, {"value", value}};
    return outcome;
  };
}

Runner prepare_clock_get(const CommandArgs&) {
  return [](const CommandTarget& target, const SettingsChange&) {
    Outcome outcome;
    std::error_code error;
    const quennet::reader_clock time = target.reader.clock(error);
    if (outcome.step_ok(error, "clock read")) outcome.readings = {{"time", byte_list(time.data(), time.size())}};
    return outcome;
  };
}

Runner prepare_clock_set(const CommandArgs& args) {
  quennet::reader_clock time{};
  // Each field is checked for the byte range alone. No calendar rule is applied, so 99 is accepted
  // in any position and passed on as it is.
  for (std::size_t at = 0; at < time.size(); ++at) time[at] = byte_arg(args, at, "FIELD");
  return [time](const CommandTarget& target, const SettingsChange&) {
    Outcome outcome;
    std::error_code error;
    target.reader.set_clock(time, error);
    outcome.step_ok(error, "clock write");
    return outcome;
  };
}

Runner prepare_tag_control(const CommandArgs& args) {
  // Parsed before the code byte, so when both are malformed the message is about --access.
  const auto access = access_of(args);
  const int code = byte_arg(args, 0, "CODE");
  return [access, code](const CommandTarget& target, const SettingsChange&) {
    Outcome outcome;
    std::error_code error;
    const quennet::tag_result head = target.reader.tag_control(access, code, error);
    // The result head is shown undecoded, in hexadecimal; success here means that the library
    // reported no error for the exchange.
    if (outcome.step_ok(error, "tag control")) outcome.readings = {{"result_head", hex(head.data(), head.size())}};
    return outcome;
  };
}

Runner prepare_tag_read(const CommandArgs& args) {
  const auto access = access_of(args);
  const int address = byte_arg(args, 0, "ADDRESS");
  // A length of 0 is accepted, and 255 is the largest that still fits one byte.
  const int length = static_cast<int>(parse_number(args.words.at(1), 0, kMaxTagRead, "LENGTH"));
  return [access, address, length](const CommandTarget& target, const SettingsChange&) {
    Outcome outcome;
    std::error_code error;
    const quennet::tag_read_result read = target.reader.tag_read(access, address, length, error);
    // The head and the data are kept under separate keys, so an empty data part can still be told
    // from a failed read, which has neither.
    if (outcome.step_ok(error, "tag read"))
      outcome.readings = {{"result_head", hex(read.head.data(), read.head.size())},
                          {"data", hex(read.data.data(), read.data.size())}};
    return outcome;
  };
}

Runner prepare_tag_write(const CommandArgs& args) {
  const auto access = access_of(args);
  const int address = byte_arg(args, 0, "ADDRESS");
  const std::vector<std::uint8_t> data = parse_hex(args.words.at(1), "DATA");
  // Only the upper limit is checked: empty data is accepted, as the table's help says.
  if (data.size() > QUENNET_MAX_TAG_WRITE)
    throw UsageError("DATA: at most " + std::to_string(QUENNET_MAX_TAG_WRITE) + " bytes");
  return [access, address, data](const CommandTarget& target, const SettingsChange&) {
    Outcome outcome;
    std::error_code error;
    const quennet::tag_result head = target.reader.tag_write(access, address, data.data(), data.size(), error);
    if (outcome.step_ok(error, "tag write")) outcome.readings = {{"result_head", hex(head.data(), head.size())}};
    return outcome;
  };
}

Runner prepare_tag_records(const CommandArgs&) {
  return [](const CommandTarget& target, const SettingsChange&) {
    Outcome outcome;
    Json records = Json::array();
    // Replies of 22, 22, 5 and 0 records take four rounds and give a count of 49. If no round
    // comes back empty, the loop ends at its limit and the records so far are reported as a
    // success.
    for (int round = 0; round < kMaxRecordRounds; ++round) {
      std::error_code error;
      const std::vector<quennet::tag_record> got = target.reader.tag_records(error);
      // A failing round ends the command without readings, so records fetched in earlier rounds
      // are not shown.
      if (!outcome.step_ok(error, "tag records read")) return outcome;
      if (got.empty()) break;
      // Records are appended in the order received, and repeated ones are kept, so the count is of
      // records and not of distinct tags.
      for (const quennet::tag_record& record : got) records.push_back(hex(record.data(), record.size()));
    }
    outcome.readings = {{"count", records.size()}, {"records", records}};
    return outcome;
  };
}

Runner prepare_raw(const CommandArgs& args) {
  std::vector<std::uint8_t> frame = parse_hex(args.words.at(0), "FRAME");
  // The + 1 counts the checksum byte that is not typed, so the limits are compared against the
  // full frame size, while the message gives them without it.
  if (frame.size() + 1 < frame::kMinFrameSize || frame.size() + 1 > frame::kMaxFrameSize)
    throw UsageError("FRAME: give " + std::to_string(frame::kMinFrameSize - 1) + " to " +
                     std::to_string(frame::kMaxFrameSize - 1) + " bytes (the checksum is added)");
  // Holds the checksum's place, so the size passed to the exchange is that of the complete frame.
  frame.push_back(0);
  return [frame](const CommandTarget& target, const SettingsChange&) {
    Outcome outcome;
    // A fresh copy for each run: the exchange takes a writable buffer, and the captured frame is
    // const inside the lambda and must stay unchanged for the next reader.
    std::vector<unsigned char> sent = frame;
    std::vector<unsigned char> reply(frame::kReplyBufferSize, 0);
    const int size = static_cast<int>(sent.size());
    const int result = target.reader.connection().exchange(sent.data(), reply.data(), size);
    // Set after the exchange, so the frame is shown with its checksum filled in, and before the
    // result is checked, so it is shown for a failed exchange too.
    outcome.readings = {{"sent", hex(sent.data(), sent.size())}};
    // A frame whose code expects no answer ends here as a success with an empty reply; going on
    // would take a length from a buffer that nothing filled.
    if (!outcome.step_ok(result, "exchange") || sent[frame::kCodeAt] == frame::kNoReplyCode) return outcome;
    // The exchange leaves the reply's checksum to its caller. The session shows the reply
    // (as the relay saw it where there is one).
    const std::size_t reply_size = frame::reply_size(reply[frame::kLengthAt]);
    // The buffer is larger than the reply, so it is cut to the size worked out from the length
    // byte. This comes before the checksum test, so a reply with a bad checksum can still be
    // shown.
    outcome.reply.assign(reply.begin(), reply.begin() + static_cast<std::ptrdiff_t>(reply_size));
    outcome.step_ok(frame::validate_reply(frame::ConstReplyBuffer(reply.data(), frame::kReplyBufferSize)),
                    "reply checksum");
    return outcome;
  };
}

using extras::kAccess;
using extras::kCountZero;
using extras::kNetworkBlock;
using extras::kSettings;
using extras::kShowsReply;

// Rows follow the member order of CommandSpec. A positional without counts means exactly one word,
// and a maximum of -1 means no upper limit. The lambdas capture nothing, which is what lets them
// convert to the plain function pointer `prepare`; one that captures would not compile.
const std::vector<CommandSpec> kCommands = {
    {"version", "Read the reader's firmware version", "", {}, 0, prepare_version},
    {"reset", "Make the reader reset", "", {}, 0,
     [](const CommandArgs&) { return plain<&quennet::reader::reset>("reset"); }},
    {"baud-code", "Send a serial baud-rate code to the reader (the port itself is not changed)", "0",
     {{"CODE", "the code byte, sent unchanged"}}, 0,
     [](const CommandArgs& a) { return set_one_byte<&quennet::reader::set_baud>(a, "CODE", "baud code write"); }},
    {"error-query", "Ask the reader's error state (succeeds when it answers with status 0)", "", {}, 0,
     [](const CommandArgs&) { return plain<&quennet::reader::error_query>("error query"); }},
    {"network get", "Read the network settings block (IP, mask, gateway, value16: the reader's own 16-bit number)",
     "", {}, 0, prepare_network_get},
    {"network set", "Write the whole block; give value16 back as network get shows it (settings set keeps it)",
     "--ip 192.0.2.10 --mask 255.255.255.0 --gateway 192.0.2.1 --value16 4001", {}, kNetworkBlock,
     prepare_network_set},
    {"param get", "Read bytes of parameter memory (one exchange per byte)", QUENNET_TEXT_OF(QUENNET_PARAM_MAC) " " QUENNET_TEXT_OF(QUENNET_PARAM_MAC_SIZE),
     {{"ADDRESS", "first address, 0..255 (wraps to 0)"}, {"COUNT", "number of bytes, 1..256"}}, 0,
     prepare_param_get},
    {"param set", "Write bytes to parameter memory (one exchange per byte)", QUENNET_TEXT_OF(QUENNET_PARAM_SENSITIVITY) " 05",
     {{"ADDRESS", "first address, 0..255 (wraps to 0)"}, {"BYTES", "1 to 255 bytes in hexadecimal"}}, 0,
     prepare_param_set},
    {"settings get", "Read the MAC, network block and destination, as the field tool's Read does", "", {}, 0,
     prepare_settings_get},
    {kSettingsSet, "Write settings as the field tool's Set does, then read them back and check them",
     "--gateway 192.0.2.1 --dest-ip 192.0.2.20 --dest-port 5000", {}, kSettings, prepare_settings_set},
    {"rf-power get", "Read the four RF power bytes", "", {}, 0, prepare_rf_power_get},
    {"rf-power set", "Write the four RF power bytes", "30 30 30 30", {{"POWER", "four bytes", 4, 4}}, 0,
     prepare_rf_power_set},
    {"frequencies get", "Read the list of frequency points", "", {}, 0, prepare_frequencies_get},
    {"frequencies set", "Write the list of frequency points", "1 2 3",
     {{"POINT", "1 to 144 point numbers, one byte each", 1, -1}}, kCountZero, prepare_frequencies_set},
    {"antenna get", "Read the antenna byte and the byte after it", "", {}, 0, prepare_antenna_get},
    {"antenna set", "Write the antenna byte", "1", {{"ANTENNA", "the antenna byte"}}, 0,
     [](const CommandArgs& a) { return set_one_byte<&quennet::reader::set_antenna>(a, "ANTENNA", "antenna write"); }},
    {"tag-mode get", "Read the single/fast tag mode byte", "", {}, 0,
     [](const CommandArgs&) { return get_one_byte<&quennet::reader::tag_mode>("tag mode read", "tag_mode"); }},
    {"tag-mode set", "Write the single/fast tag mode byte", "0", {{"MODE", "the mode byte"}}, 0,
     [](const CommandArgs& a) { return set_one_byte<&quennet::reader::set_tag_mode>(a, "MODE", "tag mode write"); }},
    {"test-mode set", "Write the test mode byte", "1", {{"MODE", "the mode byte"}}, 0,
     [](const CommandArgs& a) { return set_one_byte<&quennet::reader::set_test_mode>(a, "MODE", "test mode write"); }},
    {"sensitivity get", "Read the sensitivity " QUENNET_SENSITIVITY_HELP, "", {}, 0, prepare_sensitivity_get},
    {"sensitivity set", "Write the sensitivity " QUENNET_SENSITIVITY_HELP, "5",
     {{"VALUE", "the sensitivity byte"}}, 0,
     [](const CommandArgs& a) { return set_one_byte<&quennet::reader::set_sensitivity>(a, "VALUE", "sensitivity write"); }},
    {"output set", "Write a value to an output port", "1 1", {{"PORT", "the port byte"}, {"VALUE", "the value byte"}},
     0, prepare_output_set},
    {"input get", "Read an input port", "1", {{"PORT", "the port byte"}}, 0, prepare_input_get},
    {"clock get", "Read the reader's clock: seven bytes, first to seventh (their meaning is the reader's)", "", {},
     0, prepare_clock_get},
    {"clock set", "Set the reader's clock: seven bytes 0..255, first to seventh, sent unchanged (start from clock get)",
     "24 1 15 10 30 0 1", {{"FIELD", "seven bytes, first to seventh, each 0..255", 7, 7}}, 0, prepare_clock_set},
    {"tag identify", "Start tag identification", "", {}, 0,
     [](const CommandArgs&) { return plain<&quennet::reader::identify_tags>("tag identification"); }},
    {"tag records", "Fetch the tag records until the reader has none left", "", {}, 0, prepare_tag_records},
    {"tag control", "Send a tag control code", "--access 00000000 1", {{"CODE", "the control code byte"}}, kAccess,
     prepare_tag_control},
    {"tag read", "Read bytes of tag memory", "0 8",
     {{"ADDRESS", "the tag address byte"}, {"LENGTH", "bytes to read, 0..255"}}, kAccess, prepare_tag_read},
    {"tag write", "Write bytes to tag memory", "0 DEADBEEF",
     {{"ADDRESS", "the tag address byte"}, {"DATA", "0 to 53 bytes in hexadecimal"}}, kAccess, prepare_tag_write},
    {"rf-off", "Switch the RF field off", "", {}, 0,
     [](const CommandArgs&) { return plain<&quennet::reader::close_rf>("RF off"); }},
    {"status", "Read the reader's status byte", "", {}, 0,
     [](const CommandArgs&) { return get_one_byte<&quennet::reader::status>("reader status read", "status"); }},
    {kDoctor, "Find the reader and say what is wrong: speed, address, round trips, settings (see quennet(1))", "",
     {}, extras::kExchanges, prepare_doctor},
    {"raw", "Send one frame as given and show the reply (the checksum is filled in)", "0AFF0222",
     {{"FRAME", "the frame without its checksum, in hexadecimal"}}, kShowsReply, prepare_raw},
};

}  // namespace

// Returns the table itself, not a copy, so pointers and references to its rows stay valid while
// the program runs.
const std::vector<CommandSpec>& command_table() { return kCommands; }

// The result may be an empty function, and calling that throws, so callers must test it first. The
// path is compared with the constant that the table row also uses, so the two cannot drift apart.
Planner prepare_plan(const CommandSpec& command) {
  if (command.path != kSettingsSet) return {};
  return [](int addr, const SettingsChange& per_reader) { return plan_settings_write(per_reader, addr); };
}

// Fields without an option stay absent from the change, which keeps "not given" apart from any
// real value. The label is rebuilt from the field name: dest-ip is reported as --dest-ip.
SettingsChange settings_change_of(const CommandArgs& args) {
  SettingsChange change;
  for (const auto& [field, text] : args.settings) set_settings_field(change, field, text, "--" + field);
  return change;
}

}  // namespace quennet::cli
