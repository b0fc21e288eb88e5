// The command table and how each command runs; see commands.h.
//
// A command stops at its first failing exchange: a reader that does not answer costs one
// time-out, not one per step.
#include "commands.h"

#include <settings_layout.h>

#include <array>
#include <cstring>

namespace quennet::cli {
namespace {

// Compared with the fourth byte of the frame in prepare_raw: after a frame carrying this code, the
// exchange's result is recorded but the reply buffer is not decoded.
constexpr std::uint8_t kNoReplyCode = 0x3F;
// Roomier than the longest reply prepare_raw walks: three leading bytes plus a length byte of at
// most 255 make 258, so indexing by the received length stays inside the buffer.
constexpr std::size_t kReplyBufferSize = 1024;
constexpr int kMaxParameterRun = 256;
constexpr std::size_t kMaxTagRead = 255;
// Sizes the record buffer and bounds the fetch loop. At 22 records a round, 255 records take (255
// + 21) / 22 = 12 rounds, and one more lets the reader give the empty answer that ends the loop,
// so 13 in all.
constexpr std::size_t kMaxRecords = 255;
// Tag records are fetched until the reader has none left, but never more often than 255
// records could need, so a reader that keeps answering cannot hold the command forever.
constexpr int kMaxRecordRounds = (kMaxRecords + 21) / 22 + 1;
// Counts the checksum byte, so the user may type at most 257 bytes. It equals three leading bytes
// plus the 255 that a one-byte length can announce.
constexpr std::size_t kMaxRawFrame = 258;

std::string hex(const std::uint8_t* bytes, std::size_t size) { return hex_text(bytes, size); }
template <std::size_t N>
std::string hex(const std::array<std::uint8_t, N>& bytes) {
  return hex_text(bytes.data(), N);
}

std::string address_text(const std::array<std::uint8_t, 4>& bytes) {
  return std::to_string(bytes[0]) + "." + std::to_string(bytes[1]) + "." + std::to_string(bytes[2]) + "." +
         std::to_string(bytes[3]);
}

Json byte_list(const std::uint8_t* bytes, std::size_t size) {
  Json list = Json::array();
  for (std::size_t at = 0; at < size; ++at) list.push_back(bytes[at]);
  return list;
}

// Runs while a command is being prepared, so a bad word is refused before any exchange. A missing
// word makes at() throw std::out_of_range; the argument counts in kCommands are there to keep that
// from being reached.
std::uint8_t byte_arg(const CommandArgs& args, std::size_t at, const char* what) {
  return parse_byte(args.words.at(at), what);
}

// Parsed during preparation, like the positional words. Exactly four bytes are accepted because
// the tag calls get a bare pointer with no length: "00000000" gives four zero bytes, while "0000"
// is a usage error.
std::array<std::uint8_t, 4> access_of(const CommandArgs& args) {
  const std::vector<std::uint8_t> bytes = parse_hex(args.access, "--access");
  if (bytes.size() != 4) throw UsageError("--access: \"" + args.access + "\" is not 4 bytes (8 hexadecimal digits)");
  return {bytes[0], bytes[1], bytes[2], bytes[3]};
}

// A command that sends one value byte and decodes nothing.
template <int (*Set)(QuennetHandle, QuennetHandle, int, int)>
Runner set_one_byte(const CommandArgs& args, const char* what, const char* step) {
  // Parsed here and not in the lambda, so a wrong value throws before the link is used. The lambda
  // copies the value but keeps `step` as a pointer, so callers must pass text that outlives the
  // Runner, as the string literals in kCommands do.
  const int value = byte_arg(args, 0, what);
  return [value, step](const Link& link, const SettingsChange&) {
    Outcome outcome;
    outcome.step_ok(Set(link.hCom, link.sock, value, link.addr), step);
    return outcome;
  };
}

// A command with no arguments that reads one byte, shown under `key`.
template <int (*Get)(QuennetHandle, QuennetHandle, unsigned char*, int)>
Runner get_one_byte(const char* step, const char* key) {
  // Both pointers are kept, not copied, so they must be string literals or live as long. The key
  // is set only after a successful read; on failure `values` is left alone, so a zero that was
  // never read is not shown.
  return [step, key](const Link& link, const SettingsChange&) {
    Outcome outcome;
    unsigned char value = 0;
    if (outcome.step_ok(Get(link.hCom, link.sock, &value, link.addr), step)) outcome.values = {{key, value}};
    return outcome;
  };
}

// A command with no arguments and nothing to decode.
template <int (*Run)(QuennetHandle, QuennetHandle, int)>
Runner plain(const char* step) {
  // The library function is a template argument, so each use in kCommands builds its own Runner
  // and only the step name has to be captured.
  return [step](const Link& link, const SettingsChange&) {
    Outcome outcome;
    outcome.step_ok(Run(link.hCom, link.sock, link.addr), step);
    return outcome;
  };
}

// ---- Settings, as the field tool reads and writes them ------------------------------------

struct Settings {
  // Everything starts at zero, and a zero does not tell "not read" from "read as zero". Code that
  // fills only part of the struct must know which fields it may use, as write_settings does
  // through SettingsChange.
  quennet::values::MacBytes mac{};
  std::array<std::uint8_t, 4> ip{}, mask{}, gateway{};
  std::uint16_t value16 = 0;
  std::array<std::uint8_t, 4> dest_ip{};
  std::uint16_t dest_port = 0;
};

// The call fills ip, mask and gateway in place, replacing what was there, so a caller holding new
// values must apply them again afterwards. On false the outcome carries the failure and the
// block's fields are not to be relied on.
bool read_network_block(const Link& link, Outcome& outcome, Settings& settings) {
  std::uint8_t value16[2] = {};
  if (!outcome.step_ok(Config_GetIntrnetAccess(link.hCom, link.sock, settings.ip.data(), settings.mask.data(),
                                               settings.gateway.data(), value16, link.addr),
                       "network block read"))
    return false;
  // High byte first, the opposite of the destination port: 0x0F, 0xA1 gives 15 * 256 + 161 = 4001.
  // write_network_block must split it the same way round.
  settings.value16 = static_cast<std::uint16_t>(value16[0] << 8 | value16[1]);
  return true;
}

// Reads address and port as one run of parameter bytes into a local array, so both fields keep
// their old values if the read fails.
bool read_destination(const Link& link, Outcome& outcome, Settings& settings) {
  quennet::values::DestinationBytes bytes{};
  if (!outcome.step_ok(Parameter_GetReader(link.hCom, link.sock, QUENNET_PARAM_DESTINATION,
                                           QUENNET_PARAM_DESTINATION_SIZE, bytes.data(), link.addr),
                       "destination read"))
    return false;
  std::memcpy(settings.dest_ip.data(), bytes.data(), 4);
  // Low byte first: 0x88, 0x13 gives 0x1388, which is 5000. The shift binds tighter than the
  // bitwise or, so no parentheses are needed.
  settings.dest_port = static_cast<std::uint16_t>(bytes[4] | bytes[5] << 8);
  return true;
}

// The && chain is what stops at the first failure: later reads are not attempted and the outcome
// keeps the failing step. Settings may then be partly filled, so callers use it only on true.
bool read_settings(const Link& link, Outcome& outcome, Settings& settings) {
  return outcome.step_ok(Parameter_GetReader(link.hCom, link.sock, QUENNET_PARAM_MAC, QUENNET_PARAM_MAC_SIZE,
                                             settings.mac.data(), link.addr),
                         "MAC read") &&
         read_network_block(link, outcome, settings) && read_destination(link, outcome, settings);
}

// These keys are used twice: they are what the user sees, and differing looks values up by them.
// Renaming one means changing the `key` column there as well.
Json settings_json(const Settings& settings) {
  return Json{{"mac", hex(settings.mac)},
              {"ip", address_text(settings.ip)},
              {"mask", address_text(settings.mask)},
              {"gateway", address_text(settings.gateway)},
              {"value16", settings.value16},
              {"dest_ip", address_text(settings.dest_ip)},
              {"dest_port", settings.dest_port}};
}

// The inverse of read_network_block: 4001 goes out as 0x0F, 0xA1. All four fields travel in one
// call, so each must hold a wanted value; a field left at zero would be written as zero.
bool write_network_block(const Link& link, Outcome& outcome, const Settings& settings) {
  const std::uint8_t value16[2] = {static_cast<std::uint8_t>(settings.value16 >> 8),
                                   static_cast<std::uint8_t>(settings.value16 & 0xFF)};
  return outcome.step_ok(Config_SetIntrnetAccess(link.hCom, link.sock, settings.ip.data(), settings.mask.data(),
                                                 settings.gateway.data(), value16, link.addr),
                         "network block write");
}

// The inverse of read_destination: four address bytes, then the port low byte first, so 5000
// becomes 0x88, 0x13. Both fields must be filled in before this is called.
quennet::values::DestinationBytes destination_bytes(const Settings& settings) {
  quennet::values::DestinationBytes bytes{};
  std::memcpy(bytes.data(), settings.dest_ip.data(), 4);
  bytes[4] = static_cast<std::uint8_t>(settings.dest_port & 0xFF);
  bytes[5] = static_cast<std::uint8_t>(settings.dest_port >> 8);
  return bytes;
}

// ---- A settings write that stops part way ---------------------------------------------------
//
// The reader takes its parameter memory one byte per exchange, so a write cut off by a silent
// or failing reader leaves some bytes new and the rest as they were. The write goes out in
// units (the MAC and the destination byte by byte, the network block in one exchange); this
// keeps what each got through, so a failure can say what the reader now holds as far as known:
// the bytes it confirmed, the one it may or may not have taken, and those never sent.

struct WriteUnit {
  std::string name;                 // "mac", "network block", "destination"
  std::vector<std::uint8_t> bytes;  // what goes out
  bool bytewise = true;             // one exchange per byte; else one for the whole unit
  // Doubles as the index of the next byte to send, so after a failure it points at the byte in
  // doubt. It stays 0 for a unit sent whole, where `done` alone tells whether it went through.
  std::size_t confirmed = 0;        // bytes the reader confirmed
  bool done = false;                // the reader confirmed the whole unit
  bool stopped = false;             // the exchange after the confirmed bytes failed
};

std::string spaced(const std::uint8_t* bytes, std::size_t size) { return hex_text(bytes, size, true); }

// "mac bytes 1-3 (11 22 33)", "mac byte 4 (44)", "network block".
std::string unit_part(const WriteUnit& unit, std::size_t from, std::size_t to) {
  // Returns before `bytes` is touched, which matters because write_settings adds the network block
  // with no bytes at all.
  if (!unit.bytewise) return unit.name;
  // The range is half open and counts from 0, while the text counts from 1 and includes both ends:
  // from 0 to 3 reads "bytes 1-3", from 3 to 4 reads "byte 4". The range must hold at least one
  // byte.
  const std::string range = to - from == 1 ? " byte " + std::to_string(from + 1)
                                           : " bytes " + std::to_string(from + 1) + "-" + std::to_string(to);
  return unit.name + range + " (" + spaced(unit.bytes.data() + from, to - from) + ")";
}

// Used once per write: add the units in sending order, call run, and on failure the outcome gets
// the account of what went through. If run succeeds but a later step fails, note_all_written gives
// the same account. Unit names must differ, since the account of what the reader holds is keyed by
// name.
class SettingsWrite {
 public:
  void add(std::string name, const std::uint8_t* bytes, std::size_t size, bool bytewise) {
    // The two pointers act as an iterator range, so the bytes are copied and the caller's array
    // need not outlive this call. A null pointer with size 0 gives an empty vector.
    units_.push_back({std::move(name), {bytes, bytes + size}, bytewise, 0, false, false});
  }

  // Sends every unit in order until one fails; `send_block` sends a unit that is not bytewise.
  template <typename SendByte, typename SendBlock>
  bool run(Outcome& outcome, SendByte&& send_byte, SendBlock&& send_block) {
    // By reference, because progress is recorded in the stored units and describe reads it from
    // there.
    for (WriteUnit& unit : units_) {
      const std::string step = unit.name + " write";
      if (!unit.bytewise) {
        if (!outcome.step_ok(send_block(unit), step)) return stop(outcome, unit);
      } else {
        // The count goes up only after step_ok accepts the byte. If the fourth byte fails,
        // `confirmed` is still 3: three bytes are known to be written and index 3 is the one in
        // doubt.
        for (; unit.confirmed < unit.bytes.size(); ++unit.confirmed)
          if (!outcome.step_ok(send_byte(unit, unit.confirmed), step)) return stop(outcome, unit);
      }
      unit.done = true;
    }
    return true;
  }

  // Once every unit went through and a later step failed: all of it was written.
  void note_all_written(Outcome& outcome) {
    // No unit is marked stopped at this point, so describe lists each of them as written and
    // leaves the unconfirmed and unsent lists empty. With no units there was nothing to write and
    // no account is added.
    if (!units_.empty()) describe(outcome);
  }

 private:
  bool stop(Outcome& outcome, WriteUnit& unit) {
    // Must be set before describe, which uses the mark to find the unit in doubt and to treat
    // those after it as never begun. The false return lets run hand the failure straight back.
    unit.stopped = true;
    describe(outcome);
    return false;
  }

  void describe(Outcome& outcome) const {
    Json written = Json::array();
    Json unconfirmed = Json::array();
    Json not_sent = Json::array();
    Json holds = Json::object();
    bool reached = true;  // units after the one that stopped were never begun
    for (const WriteUnit& unit : units_) {
      const std::size_t size = unit.bytes.size();
      // Units after the stopped one are listed whole as not sent and get no entry in `holds`,
      // since nothing was learnt about them.
      if (!reached) {
        not_sent.push_back(unit_part(unit, 0, size));
        continue;
      }
      // A bytewise unit counts as far as its confirmed bytes, even when it stopped. A unit sent
      // whole counts only when done, as a single exchange has no confirmed part. A unit that
      // stopped on its first byte adds nothing here.
      if (unit.done || (unit.bytewise && unit.confirmed > 0))
        written.push_back(unit_part(unit, 0, unit.bytewise ? unit.confirmed : size));
      if (unit.stopped) {
        reached = false;
        // One byte past the confirmed ones. For a unit sent whole, unit_part ignores the range and
        // gives just the name.
        unconfirmed.push_back(unit_part(unit, unit.confirmed, unit.confirmed + 1));
        // Skipped when the failing byte was the last one, which would otherwise hand unit_part an
        // empty range.
        if (unit.bytewise && unit.confirmed + 1 < size) not_sent.push_back(unit_part(unit, unit.confirmed + 1, size));
      }
      std::string held = unit.bytewise ? "" : unit.done ? "as written" : "??";
      for (std::size_t at = 0; unit.bytewise && at < size; ++at)
        held += (at == 0 ? "" : " ") + (at < unit.confirmed ? spaced(&unit.bytes[at], 1) : std::string("??"));
      holds[unit.name] = held;
    }
    const auto list = [](const Json& items) {
      std::string text;
      for (const Json& item : items) text += (text.empty() ? "" : ", ") + item.get<std::string>();
      return text;
    };
    // The sentence repeats the facts of the JSON below it for a person to read; a change to the
    // sorting above reaches both, but a new list has to be added to each.
    std::string text = "written: " + (written.empty() ? std::string("nothing") : list(written));
    if (!unconfirmed.empty()) text += "; sent but not confirmed (taken or not): " + list(unconfirmed);
    if (!not_sent.empty()) text += "; not sent: " + list(not_sent);
    text += "; the reader now holds, as far as known (?? unknown, the rest as it was):";
    for (const auto& [name, held] : holds.items()) text += " " + name + " " + held.get<std::string>() + ";";
    text += " run the same command again to write it all";
    outcome.partial = Json{{"written", written},        {"unconfirmed", unconfirmed},
                           {"not_sent", not_sent},      {"reader_holds", holds},
                           {"recover", "run the same command again"}};
    outcome.partial_text = std::move(text);
  }

  std::vector<WriteUnit> units_;
};

// Puts the given fields of `change` into `settings`.
void apply(const SettingsChange& change, Settings& settings) {
  // Fields that are absent keep the value they had, so calling this again after a read restores
  // the user's values over the reader's and leaves the rest as read.
  if (change.mac) settings.mac = *change.mac;
  if (change.ip) settings.ip = *change.ip;
  if (change.mask) settings.mask = *change.mask;
  if (change.gateway) settings.gateway = *change.gateway;
  if (change.value16) settings.value16 = *change.value16;
  if (change.dest_ip) settings.dest_ip = *change.dest_ip;
  if (change.dest_port) settings.dest_port = *change.dest_port;
}

// The fields of `change` whose value in `read` differs, each with what was written and what
// came back, in the form the values show them.
std::vector<NotTaken> differing(const SettingsChange& change, const Settings& written, const Settings& read) {
  // Both sides are compared in their displayed form, so the values in a report are exactly the
  // ones found to differ.
  const Json wrote = settings_json(written);
  const Json got = settings_json(read);
  const struct {
    bool given;
    const char* field;
    const char* key;
  } fields[] = {
      {change.mac.has_value(), "mac", "mac"},
      {change.ip.has_value(), "ip", "ip"},
      {change.mask.has_value(), "mask", "mask"},
      {change.gateway.has_value(), "gateway", "gateway"},
      {change.value16.has_value(), "value16", "value16"},
      {change.dest_ip.has_value(), "dest-ip", "dest_ip"},
      {change.dest_port.has_value(), "dest-port", "dest_port"},
  };
  // Only fields the user gave are considered. A setting that was merely read to complete a block
  // is not reported, even if it comes back different.
  std::vector<NotTaken> differ;
  for (const auto& field : fields)
    if (field.given && wrote[field.key] != got[field.key])
      differ.push_back({field.field, field.key, wrote[field.key], got[field.key]});
  return differ;
}

// Writes what `change` gives, then reads every setting back and names the fields that did not
// take. A block given in part is completed from the reader first: the block and the
// destination each go out in one write.
Outcome write_settings(const Link& link, const SettingsChange& change) {
  Outcome outcome;
  Settings settings;
  // Needed even when no read follows: a block or destination given in full is taken from here
  // alone.
  apply(change, settings);
  // Any of the four missing means the reader must supply it, because the block cannot be written
  // in part.
  const bool whole_block = change.ip && change.mask && change.gateway && change.value16;
  if (change.touches_network_block() && !whole_block) {
    // Both completing reads come before the first write, so a reader that fails here has had
    // nothing changed by this command.
    if (!read_network_block(link, outcome, settings)) return outcome;
    // The read has just overwritten all four fields. With only a new gateway given, the address,
    // mask and value16 stay as read and this puts the new gateway back.
    apply(change, settings);
  }
  if (change.touches_destination() && !(change.dest_ip && change.dest_port)) {
    if (!read_destination(link, outcome, settings)) return outcome;
    apply(change, settings);
  }
  SettingsWrite write;
  // Built only after the read above has filled in whichever of address and port was not given;
  // earlier it could pick up a zero.
  const auto destination = destination_bytes(settings);
  if (change.mac) write.add("mac", settings.mac.data(), settings.mac.size(), true);
  // Added without bytes because send_block takes the block from `settings`; the unit serves only
  // to track and name it.
  if (change.touches_network_block()) write.add("network block", nullptr, 0, false);
  if (change.touches_destination()) write.add("destination", destination.data(), destination.size(), true);
  // One byte per call, so that SettingsWrite knows exactly how far the reader confirmed. The
  // offset moves the address along: index 3 of the MAC goes to QUENNET_PARAM_MAC + 3. The choice
  // of base rests on the unit's name, so "mac" must match the name given to add.
  const auto send_byte = [&](const WriteUnit& unit, std::size_t at) {
    const int base = unit.name == "mac" ? QUENNET_PARAM_MAC : QUENNET_PARAM_DESTINATION;
    return Parameter_SetReader(link.hCom, link.sock, base + static_cast<int>(at), 1, &unit.bytes[at], link.addr);
  };
  const auto send_block = [&](const WriteUnit&) {
    // A separate outcome, because run records the step itself under the unit's name; passing the
    // outer one would record the same exchange twice.
    Outcome block;
    write_network_block(link, block, settings);
    return block.result;
  };
  // On failure run has already put the failing step and the partial account into the outcome. With
  // an empty change there are no units, so this succeeds at once and the command only reads the
  // settings.
  if (!write.run(outcome, send_byte, send_block)) return outcome;

  Settings read_back;
  // The writes are done by now, so a failure here still has to tell the user that the new values
  // were confirmed; the outcome itself names the read that failed.
  if (!read_settings(link, outcome, read_back)) {
    write.note_all_written(outcome);
    return outcome;
  }
  outcome.values = settings_json(read_back);
  // Values that did not take are kept apart from failed exchanges: each exchange succeeded, but
  // the value read back is not the one written. With dry_run set the comparison is skipped.
  if (!link.dry_run) outcome.not_taken = differing(change, settings, read_back);
  return outcome;
}

// ---- The table ----------------------------------------------------------------------------

Runner prepare_version(const CommandArgs&) {
  return [](const Link& link, const SettingsChange&) {
    Outcome outcome;
    unsigned char major = 0, minor = 0;
    // The parts are plain decimal numbers without padding, so 2 and 5 give "2.5" and 2 and 10 give
    // "2.10". Compare the separate numbers, not the text.
    if (outcome.step_ok(Config_GetLocatorVersion(link.hCom, link.sock, &major, &minor, link.addr), "version read"))
      outcome.values = {{"version", std::to_string(major) + "." + std::to_string(minor)},
                        {"major", major},
                        {"minor", minor}};
    return outcome;
  };
}

Runner prepare_network_get(const CommandArgs&) {
  return [](const Link& link, const SettingsChange&) {
    Outcome outcome;
    Settings settings;
    if (read_network_block(link, outcome, settings))
      outcome.values = {{"ip", address_text(settings.ip)},
                        {"mask", address_text(settings.mask)},
                        {"gateway", address_text(settings.gateway)},
                        {"value16", settings.value16}};
    return outcome;
  };
}

Runner prepare_network_set(const CommandArgs& args) {
  SettingsChange change;
  // All four fields are required: at() throws if one is missing. Unlike settings set, this command
  // reads nothing from the reader first, so it has no other source for a field left out.
  for (const char* field : {"ip", "mask", "gateway", "value16"})
    set_settings_field(change, field, args.settings.at(field), std::string("--") + field);
  Settings settings;
  apply(change, settings);
  // Captured by value, as the other prepared arguments are, because `args` is only a reference.
  // The MAC and destination in this copy are zero, but write_network_block does not send them.
  return [settings](const Link& link, const SettingsChange&) {
    Outcome outcome;
    write_network_block(link, outcome, settings);
    return outcome;
  };
}

Runner prepare_param_get(const CommandArgs& args) {
  const int address = byte_arg(args, 0, "ADDRESS");
  const int count = static_cast<int>(parse_number(args.words.at(1), 1, kMaxParameterRun, "COUNT"));
  return [address, count](const Link& link, const SettingsChange&) {
    Outcome outcome;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(count));
    if (outcome.step_ok(Parameter_GetReader(link.hCom, link.sock, address, count, bytes.data(), link.addr),
                        "parameter read"))
      outcome.values = {{"address", address}, {"count", count}, {"bytes", hex(bytes.data(), bytes.size())}};
    return outcome;
  };
}

Runner prepare_param_set(const CommandArgs& args) {
  const int address = byte_arg(args, 0, "ADDRESS");
  const std::vector<std::uint8_t> bytes = parse_hex(args.words.at(1), "BYTES");
  // An empty list is refused since there would be nothing to write, and more than 255 bytes is
  // refused before the link is used.
  if (bytes.empty() || bytes.size() > 255) throw UsageError("BYTES: give 1 to 255 bytes");
  return [address, bytes](const Link& link, const SettingsChange&) {
    Outcome outcome;
    outcome.step_ok(
        Parameter_SetReader(link.hCom, link.sock, address, static_cast<int>(bytes.size()), bytes.data(), link.addr),
        "parameter write");
    return outcome;
  };
}

Runner prepare_settings_get(const CommandArgs&) {
  return [](const Link& link, const SettingsChange&) {
    Outcome outcome;
    Settings settings;
    if (read_settings(link, outcome, settings)) outcome.values = settings_json(settings);
    return outcome;
  };
}

Runner prepare_settings_set(const CommandArgs& args) {
  const SettingsChange given = settings_change_of(args);
  return [given](const Link& link, const SettingsChange& per_reader) {
    // Each run starts from a fresh copy of the common settings, so values merged in for one reader
    // do not carry over to the next.
    SettingsChange change = given;
    change.merge(per_reader);
    return write_settings(link, change);
  };
}

Runner prepare_rf_power_get(const CommandArgs&) {
  return [](const Link& link, const SettingsChange&) {
    Outcome outcome;
    unsigned char power[4] = {};
    if (outcome.step_ok(Config_GetRfPower(link.hCom, link.sock, power, link.addr), "RF power read"))
      outcome.values = {{"power", byte_list(power, 4)}};
    return outcome;
  };
}

Runner prepare_rf_power_set(const CommandArgs& args) {
  std::array<unsigned char, 4> power{};
  for (std::size_t at = 0; at < power.size(); ++at) power[at] = byte_arg(args, at, "POWER");
  return [power](const Link& link, const SettingsChange&) {
    Outcome outcome;
    outcome.step_ok(Config_SetRfPower(link.hCom, link.sock, power.data(), link.addr), "RF power write");
    return outcome;
  };
}

Runner prepare_frequencies_get(const CommandArgs&) {
  return [](const Link& link, const SettingsChange&) {
    Outcome outcome;
    int count = 0;
    std::array<int, 256> points{};
    if (outcome.step_ok(Config_GetFreqPoint(link.hCom, link.sock, &count, points.data(), link.addr),
                        "frequency points read")) {
      // Count 0 is the one-point form.
      const int shown = count == 0 ? 1 : count;
      Json list = Json::array();
      for (int at = 0; at < shown; ++at) list.push_back(points[static_cast<std::size_t>(at)]);
      outcome.values = {{"count", count}, {"points", list}};
    }
    return outcome;
  };
}

Runner prepare_frequencies_set(const CommandArgs& args) {
  std::vector<int> points;
  for (const std::string& word : args.words) points.push_back(parse_byte(word, "POINT"));
  if (points.size() > QUENNET_MAX_SET_FREQ_POINTS)
    throw UsageError("POINT: at most " + std::to_string(QUENNET_MAX_SET_FREQ_POINTS) + " points");
  // The zero-count form has room for a single point, so two points with this option are a usage
  // error instead of one being dropped.
  if (args.count_zero && points.size() != 1) throw UsageError("--count-zero: give exactly one POINT");
  // With --count-zero the single point is still passed in the array; only the count sent with it
  // becomes 0.
  const int count = args.count_zero ? 0 : static_cast<int>(points.size());
  return [points, count](const Link& link, const SettingsChange&) {
    Outcome outcome;
    outcome.step_ok(Config_SetFreqPoint(link.hCom, link.sock, count, points.data(), link.addr),
                    "frequency points write");
    return outcome;
  };
}

Runner prepare_antenna_get(const CommandArgs&) {
  return [](const Link& link, const SettingsChange&) {
    Outcome outcome;
    int antenna = 0, extra = 0;
    if (outcome.step_ok(Config_GetAntenna(link.hCom, link.sock, &antenna, &extra, link.addr), "antenna read"))
      outcome.values = {{"antenna", antenna}, {"antenna_extra", extra}};
    return outcome;
  };
}

Runner prepare_sensitivity_get(const CommandArgs&) {
  return [](const Link& link, const SettingsChange&) {
    Outcome outcome;
    int sensitivity = 0;
    if (outcome.step_ok(Activty_GetSensitivity(link.hCom, link.sock, &sensitivity, link.addr), "sensitivity read"))
      outcome.values = {{"sensitivity", sensitivity}};
    return outcome;
  };
}

Runner prepare_output_set(const CommandArgs& args) {
  const int port = byte_arg(args, 0, "PORT");
  const int value = byte_arg(args, 1, "VALUE");
  return [port, value](const Link& link, const SettingsChange&) {
    Outcome outcome;
    outcome.step_ok(Config_SetOutPort(link.hCom, link.sock, port, value, link.addr), "output port write");
    return outcome;
  };
}

Runner prepare_input_get(const CommandArgs& args) {
  const int port = byte_arg(args, 0, "PORT");
  return [port](const Link& link, const SettingsChange&) {
    Outcome outcome;
    unsigned char value = 0;
    if (outcome.step_ok(Config_GetInPort(link.hCom, link.sock, port, &value, link.addr), "input port read"))
      outcome.values = {{"port", port}, {"value", value}};
    return outcome;
  };
}

Runner prepare_clock_get(const CommandArgs&) {
  return [](const Link& link, const SettingsChange&) {
    Outcome outcome;
    ReaderTime time{0, 0, 0, 0, 0, 0, 0};
    if (outcome.step_ok(Config_GetReaderTime(link.hCom, link.sock, &time, link.addr), "clock read")) {
      // This order defines the output, and clock set fills the struct in the same order, so seven
      // numbers shown by clock get can be given back unchanged.
      const std::uint8_t fields[] = {time.first, time.second, time.third, time.fourth,
                                     time.fifth, time.sixth,  time.seventh};
      outcome.values = {{"time", byte_list(fields, 7)}};
    }
    return outcome;
  };
}

Runner prepare_clock_set(const CommandArgs& args) {
  std::array<unsigned char, 7> f{};
  for (std::size_t at = 0; at < f.size(); ++at) f[at] = byte_arg(args, at, "FIELD");
  const ReaderTime time{f[0], f[1], f[2], f[3], f[4], f[5], f[6]};
  return [time](const Link& link, const SettingsChange&) {
    Outcome outcome;
    outcome.step_ok(Config_SetReaderTime(link.hCom, link.sock, time, link.addr), "clock write");
    return outcome;
  };
}

Runner prepare_tag_control(const CommandArgs& args) {
  const auto access = access_of(args);
  const int code = byte_arg(args, 0, "CODE");
  return [access, code](const Link& link, const SettingsChange&) {
    Outcome outcome;
    unsigned char head[5] = {};
    if (outcome.step_ok(Activty_TagControl(link.hCom, link.sock, access.data(), code, head, link.addr),
                        "tag control"))
      outcome.values = {{"result_head", hex(head, 5)}};
    return outcome;
  };
}

Runner prepare_tag_read(const CommandArgs& args) {
  const auto access = access_of(args);
  const int address = byte_arg(args, 0, "ADDRESS");
  const int length = static_cast<int>(parse_number(args.words.at(1), 0, kMaxTagRead, "LENGTH"));
  return [access, address, length](const Link& link, const SettingsChange&) {
    Outcome outcome;
    // The call fills one buffer with five head bytes followed by the data. A length of 8 needs 13
    // bytes; a length of 0 is allowed and leaves just the head, with "data" an empty string.
    std::vector<unsigned char> head(5 + static_cast<std::size_t>(length));
    if (outcome.step_ok(Activty_TagRead(link.hCom, link.sock, access.data(), address, length, head.data(), link.addr),
                        "tag read"))
      outcome.values = {{"result_head", hex(head.data(), 5)}, {"data", hex(head.data() + 5, head.size() - 5)}};
    return outcome;
  };
}

Runner prepare_tag_write(const CommandArgs& args) {
  const auto access = access_of(args);
  const int address = byte_arg(args, 0, "ADDRESS");
  const std::vector<std::uint8_t> data = parse_hex(args.words.at(1), "DATA");
  // Checked before the link is used. An empty DATA passes, and the call then gets length 0, where
  // the data pointer may be null.
  if (data.size() > QUENNET_MAX_TAG_WRITE)
    throw UsageError("DATA: at most " + std::to_string(QUENNET_MAX_TAG_WRITE) + " bytes");
  return [access, address, data](const Link& link, const SettingsChange&) {
    Outcome outcome;
    unsigned char head[5] = {};
    if (outcome.step_ok(Activty_TagWrite(link.hCom, link.sock, access.data(), address, static_cast<int>(data.size()),
                                         data.data(), head, link.addr),
                        "tag write"))
      outcome.values = {{"result_head", hex(head, 5)}};
    return outcome;
  };
}

Runner prepare_tag_records(const CommandArgs&) {
  return [](const Link& link, const SettingsChange&) {
    Outcome outcome;
    Json records = Json::array();
    // Reused each round, so the records must be turned into text before the next call overwrites
    // them.
    std::vector<unsigned char> buffer(kMaxRecords * QUENNET_TAG_RECORD_SIZE);
    for (int round = 0; round < kMaxRecordRounds; ++round) {
      int count = 0;
      if (!outcome.step_ok(Activty_GetTagData(link.hCom, link.sock, buffer.data(), &count, link.addr),
                           "tag records read"))
        return outcome;
      // An empty answer is the normal end: rounds of 22, 22, 5 and 0 give 49 records in four
      // calls. If the round limit is reached instead, the command still succeeds with what it has.
      // An error in any round returns before `values` is set.
      if (count == 0) break;
      for (int at = 0; at < count; ++at)
        records.push_back(hex(buffer.data() + at * QUENNET_TAG_RECORD_SIZE, QUENNET_TAG_RECORD_SIZE));
    }
    outcome.values = {{"count", records.size()}, {"records", records}};
    return outcome;
  };
}

Runner prepare_raw(const CommandArgs& args) {
  std::vector<std::uint8_t> frame = parse_hex(args.words.at(0), "FRAME");
  // The lower bound guarantees the byte at index 3, which is tested after the exchange. The upper
  // bound counts the checksum still to be added: 257 bytes given make 258.
  if (frame.size() < 4 || frame.size() + 1 > kMaxRawFrame)
    throw UsageError("FRAME: give 4 to " + std::to_string(kMaxRawFrame - 1) + " bytes (the checksum is added)");
  // Makes room for the checksum, so the size passed to the exchange includes it.
  frame.push_back(0);
  return [frame](const Link& link, const SettingsChange&) {
    Outcome outcome;
    // The captured frame is const inside the lambda and the exchange takes a writable buffer, so
    // each run works on its own copy.
    std::vector<unsigned char> sent = frame;
    std::vector<unsigned char> reply(kReplyBufferSize, 0);
    const int size = static_cast<int>(sent.size());
    // A nonzero hCom selects the serial call; otherwise the socket is used.
    const int result = link.hCom != 0 ? Serial_SendAndRecv(link.hCom, sent.data(), reply.data(), size)
                                      : Socket_SendAndRecv(link.sock, sent.data(), reply.data(), size);
    // Where the link is relayed, the reply as it came replaces this one, whatever became of it.
    outcome.values = {{"sent", hex(sent.data(), sent.size())}};
    // step_ok comes first, so the result is recorded even for a frame with no reply to decode. The
    // sent frame is already in `values` and is shown on a failure too.
    if (!outcome.step_ok(result, "exchange") || sent[3] == kNoReplyCode) return outcome;
    // The exchange leaves the reply's checksum to its caller.
    const std::size_t reply_size = 3 + std::size_t{reply[2]};
    outcome.values["reply"] = hex(reply.data(), reply_size);
    outcome.values["status"] = reply[3];
    // A good reply adds up to a multiple of 256 with its checksum included: bytes totalling 0x12D
    // need a checksum of 0xD3, giving 0x200. On a mismatch the step fails, but the reply and
    // status stay in `values`, so the user can look at what arrived.
    unsigned sum = 0;
    for (std::size_t at = 0; at < reply_size; ++at) sum += reply[at];
    outcome.step_ok((sum & 0xFF) == 0 ? QUENNET_OK : QUENNET_ERR_CHECKSUM, "reply checksum");
    return outcome;
  };
}

using extras::kAccess;
using extras::kCountZero;
using extras::kNetworkBlock;
using extras::kSettings;
using extras::kShowsReply;

// Each row gives the name, help text, example arguments, positional words, extra options and the
// function that prepares the Runner. The two numbers after a word's help are how many times it may
// be given, with -1 for no upper limit, as for POINT, whose maximum prepare_frequencies_set checks
// itself. Preparing parses and may throw UsageError; only the Runner it returns uses the link.
const std::vector<CommandSpec> kCommands = {
    {"version", "Read the reader's firmware version", "", {}, 0, prepare_version},
    {"reset", "Make the reader reset", "", {}, 0,
     [](const CommandArgs&) { return plain<Config_ResetReader>("reset"); }},
    {"baud-code", "Send a serial baud-rate code to the reader (the port itself is not changed)", "0",
     {{"CODE", "the code byte, sent unchanged"}}, 0,
     [](const CommandArgs& a) { return set_one_byte<Config_SetReaderBaud>(a, "CODE", "baud code write"); }},
    {"error-query", "Ask the reader's error state (succeeds when it answers with status 0)", "", {}, 0,
     [](const CommandArgs&) { return plain<ErrorQuery>("error query"); }},
    {"network get", "Read the network settings block (IP, mask, gateway, value16: the reader's own 16-bit number)",
     "", {}, 0, prepare_network_get},
    {"network set", "Write the whole block; give value16 back as network get shows it (settings set keeps it)",
     "--ip 192.0.2.10 --mask 255.255.255.0 --gateway 192.0.2.1 --value16 4001", {}, kNetworkBlock,
     prepare_network_set},
    {"param get", "Read bytes of parameter memory (one exchange per byte)", "176 6",
     {{"ADDRESS", "first address, 0..255 (wraps to 0)"}, {"COUNT", "number of bytes, 1..256"}}, 0,
     prepare_param_get},
    {"param set", "Write bytes to parameter memory (one exchange per byte)", "111 05",
     {{"ADDRESS", "first address, 0..255 (wraps to 0)"}, {"BYTES", "1 to 255 bytes in hexadecimal"}}, 0,
     prepare_param_set},
    {"settings get", "Read the MAC, network block and destination, as the field tool's Read does", "", {}, 0,
     prepare_settings_get},
    {"settings set", "Write settings as the field tool's Set does, then read them back and check them",
     "--gateway 192.0.2.1 --dest-ip 192.0.2.20 --dest-port 5000", {}, kSettings, prepare_settings_set},
    {"rf-power get", "Read the four RF power bytes", "", {}, 0, prepare_rf_power_get},
    {"rf-power set", "Write the four RF power bytes", "30 30 30 30", {{"POWER", "four bytes", 4, 4}}, 0,
     prepare_rf_power_set},
    {"frequencies get", "Read the list of frequency points", "", {}, 0, prepare_frequencies_get},
    {"frequencies set", "Write the list of frequency points", "1 2 3",
     {{"POINT", "1 to 144 point numbers, one byte each", 1, -1}}, kCountZero, prepare_frequencies_set},
    {"antenna get", "Read the antenna byte and the byte after it", "", {}, 0, prepare_antenna_get},
    {"antenna set", "Write the antenna byte", "1", {{"ANTENNA", "the antenna byte"}}, 0,
     [](const CommandArgs& a) { return set_one_byte<Config_SetAntenna>(a, "ANTENNA", "antenna write"); }},
    {"tag-mode get", "Read the single/fast tag mode byte", "", {}, 0,
     [](const CommandArgs&) { return get_one_byte<Config_GetSingleFastTagMode>("tag mode read", "tag_mode"); }},
    {"tag-mode set", "Write the single/fast tag mode byte", "0", {{"MODE", "the mode byte"}}, 0,
     [](const CommandArgs& a) { return set_one_byte<Config_SetSingleFastTagMode>(a, "MODE", "tag mode write"); }},
    {"test-mode set", "Write the test mode byte", "1", {{"MODE", "the mode byte"}}, 0,
     [](const CommandArgs& a) { return set_one_byte<Config_SetTestMode>(a, "MODE", "test mode write"); }},
    {"sensitivity get", "Read the sensitivity (parameter memory address 111)", "", {}, 0, prepare_sensitivity_get},
    {"sensitivity set", "Write the sensitivity (parameter memory address 111)", "5",
     {{"VALUE", "the sensitivity byte"}}, 0,
     [](const CommandArgs& a) { return set_one_byte<Activty_SetSensitivity>(a, "VALUE", "sensitivity write"); }},
    {"output set", "Write a value to an output port", "1 1", {{"PORT", "the port byte"}, {"VALUE", "the value byte"}},
     0, prepare_output_set},
    {"input get", "Read an input port", "1", {{"PORT", "the port byte"}}, 0, prepare_input_get},
    {"clock get", "Read the reader's clock: seven bytes, first to seventh (their meaning is the reader's)", "", {},
     0, prepare_clock_get},
    {"clock set", "Set the reader's clock: seven bytes 0..255, first to seventh, sent unchanged (start from clock get)",
     "24 1 15 10 30 0 1", {{"FIELD", "seven bytes, first to seventh, each 0..255", 7, 7}}, 0, prepare_clock_set},
    {"tag identify", "Start tag identification", "", {}, 0,
     [](const CommandArgs&) { return plain<Activty_TagDiscern>("tag identification"); }},
    {"tag records", "Fetch the tag records until the reader has none left", "", {}, 0, prepare_tag_records},
    {"tag control", "Send a tag control code", "--access 00000000 1", {{"CODE", "the control code byte"}}, kAccess,
     prepare_tag_control},
    {"tag read", "Read bytes of tag memory", "0 8",
     {{"ADDRESS", "the tag address byte"}, {"LENGTH", "bytes to read, 0..255"}}, kAccess, prepare_tag_read},
    {"tag write", "Write bytes to tag memory", "0 DEADBEEF",
     {{"ADDRESS", "the tag address byte"}, {"DATA", "0 to 53 bytes in hexadecimal"}}, kAccess, prepare_tag_write},
    {"rf-off", "Switch the RF field off", "", {}, 0,
     [](const CommandArgs&) { return plain<Activty_CloseRF>("RF off"); }},
    {"status", "Read the reader's status byte", "", {}, 0,
     [](const CommandArgs&) { return get_one_byte<Activty_GetReaderStatus>("reader status read", "status"); }},
    {"raw", "Send one frame as given and show the reply (the checksum is filled in)", "0AFF0222",
     {{"FRAME", "the frame without its checksum, in hexadecimal"}}, kShowsReply, prepare_raw},
};

}  // namespace

// The reference stays valid for the rest of the program. The table is built during static
// initialisation, so other files must not call this from their own static initialisers, which may
// run earlier.
const std::vector<CommandSpec>& command_table() { return kCommands; }

// Takes any subset of the fields, unlike network set: those not given stay absent, and
// write_settings later reads what it needs to complete them. The option name is passed along with
// "--" in front, as the user typed it.
SettingsChange settings_change_of(const CommandArgs& args) {
  SettingsChange change;
  for (const auto& [field, text] : args.settings) set_settings_field(change, field, text, "--" + field);
  return change;
}

}  // namespace quennet::cli
