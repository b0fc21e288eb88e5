// Reading and writing the settings as the field tool does, for `settings get`, `settings set`
// and `network get` / `network set`; see settings_io.h.
//
// A write reads back what it wrote and names the fields that did not take; one stopped part
// way says what went through.
#include "commands/settings_io.h"

#include "command_codes.h"
#include "commands/partial_write.h"

#include <frame.h>
#include <settings_check.h>

#include <algorithm>
#include <array>
#include <span>

namespace quennet::cli {
namespace {

std::array<std::uint8_t, QUENNET_VALUE16_SIZE> value16_bytes(std::uint16_t value16) {
  return {static_cast<std::uint8_t>(value16 >> 8), static_cast<std::uint8_t>(value16 & 0xFF)};
}

// ---- The exchanges of a settings write -------------------------------------------------------

// Each returns the library's result; reads fill what they read.
class SettingsExchanges {
 public:
  virtual ~SettingsExchanges() = default;
  virtual int read_mac(values::MacBytes& mac) = 0;
  virtual int read_block(Settings& settings) = 0;
  virtual int read_destination(values::DestinationBytes& bytes) = 0;
  virtual int write_byte(int param_address, std::uint8_t byte) = 0;
  virtual int write_block(const Settings& settings) = 0;
};

// On a reader's open link, through the reader object.
class LinkExchanges final : public SettingsExchanges {
 public:
  explicit LinkExchanges(quennet::reader& reader) : reader_(reader) {}

  int read_mac(values::MacBytes& mac) override {
    std::error_code error;
    mac = reader_.mac(error);
    return error.value();
  }
  int read_block(Settings& settings) override {
    std::error_code error;
    const quennet::network_block block = reader_.network(error);
    settings.ip = block.ip;
    settings.mask = block.mask;
    settings.gateway = block.gateway;
    settings.value16 = static_cast<std::uint16_t>(block.value16[0] << 8 | block.value16[1]);
    return error.value();
  }
  int read_destination(values::DestinationBytes& bytes) override {
    std::error_code error;
    bytes = reader_.parameters<QUENNET_PARAM_DESTINATION_SIZE>(QUENNET_PARAM_DESTINATION, error);
    return error.value();
  }
  int write_byte(int param_address, std::uint8_t byte) override {
    std::error_code error;
    quennet::write_progress progress;
    reader_.set_parameters(param_address, &byte, 1, error, progress);
    return error.value();
  }
  int write_block(const Settings& settings) override {
    std::error_code error;
    reader_.set_network({settings.ip, settings.mask, settings.gateway, value16_bytes(settings.value16)}, error);
    return error.value();
  }

 private:
  quennet::reader& reader_;
};

// No link: composes the frames the library would send, each with its checksum, and reads
// every value as 0, as a dry run's stand-in replies give them.
class PlannedExchanges final : public SettingsExchanges {
 public:
  explicit PlannedExchanges(int addr) : addr_(static_cast<std::uint8_t>(addr & 0xFF)) {}

  int read_mac(values::MacBytes& mac) override {
    mac = {};
    return read_parameters(QUENNET_PARAM_MAC, QUENNET_PARAM_MAC_SIZE);
  }
  int read_block(Settings& settings) override {
    settings.ip = settings.mask = settings.gateway = {};
    settings.value16 = 0;
    return add(code::kGetNetwork, {});
  }
  int read_destination(values::DestinationBytes& bytes) override {
    bytes = {};
    return read_parameters(QUENNET_PARAM_DESTINATION, QUENNET_PARAM_DESTINATION_SIZE);
  }
  int write_byte(int param_address, std::uint8_t byte) override {
    const std::uint8_t data[] = {static_cast<std::uint8_t>(param_address & 0xFF), byte};
    return add(code::kWriteParameter, data);
  }
  int write_block(const Settings& settings) override {
    std::array<std::uint8_t, 3 * QUENNET_IPV4_SIZE + QUENNET_VALUE16_SIZE> block{};
    auto at = std::copy(settings.ip.begin(), settings.ip.end(), block.begin());
    at = std::copy(settings.mask.begin(), settings.mask.end(), at);
    at = std::copy(settings.gateway.begin(), settings.gateway.end(), at);
    const auto value16 = value16_bytes(settings.value16);
    std::copy(value16.begin(), value16.end(), at);
    return add(code::kSetNetwork, block);
  }

  std::vector<std::vector<std::uint8_t>> take_frames() { return std::move(frames_); }

 private:
  int read_parameters(int first, int count) {
    for (int at = 0; at < count; ++at) {
      const std::uint8_t data[] = {static_cast<std::uint8_t>((first + at) & 0xFF)};
      add(code::kReadParameter, data);
    }
    return QUENNET_OK;
  }
  int add(std::uint8_t command, std::span<const std::uint8_t> data) {
    std::vector<std::uint8_t> frame(data.size() + frame::kMinFrameSize);
    frame::compose(frame, addr_, command, data);
    frame::fill_checksum(frame);
    frames_.push_back(std::move(frame));
    return QUENNET_OK;
  }

  std::uint8_t addr_;
  std::vector<std::vector<std::uint8_t>> frames_;
};

bool read_block_step(SettingsExchanges& exchanges, Outcome& outcome, Settings& settings) {
  return outcome.step_ok(exchanges.read_block(settings), "network block read");
}

bool read_destination_step(SettingsExchanges& exchanges, Outcome& outcome, Settings& settings) {
  values::DestinationBytes bytes{};
  if (!outcome.step_ok(exchanges.read_destination(bytes), "destination read")) return false;
  settings.dest_ip = values::destination_ip(bytes);
  settings.dest_port = values::destination_port(bytes);
  return true;
}

bool read_all_steps(SettingsExchanges& exchanges, Outcome& outcome, Settings& settings) {
  return outcome.step_ok(exchanges.read_mac(settings.mac), "MAC read") &&
         read_block_step(exchanges, outcome, settings) && read_destination_step(exchanges, outcome, settings);
}

// ---- A settings write that stops part way (see partial_write.h) ----------------------------

class SettingsWrite {
 public:
  void add(std::string name, const std::uint8_t* bytes, std::size_t size, bool bytewise) {
    units_.push_back({std::move(name), {bytes, bytes + size}, bytewise, 0, false, false});
  }

  // Sends every unit in order until one fails; `send_block` sends a unit that is not bytewise.
  template <typename SendByte, typename SendBlock>
  bool run(Outcome& outcome, SendByte&& send_byte, SendBlock&& send_block) {
    for (WriteUnit& unit : units_) {
      const std::string step = unit.name + " write";
      if (!unit.bytewise) {
        if (!outcome.step_ok(send_block(unit), step)) return stop(outcome, unit);
      } else {
        for (; unit.confirmed < unit.bytes.size(); ++unit.confirmed)
          if (!outcome.step_ok(send_byte(unit, unit.confirmed), step)) return stop(outcome, unit);
      }
      unit.done = true;
    }
    return true;
  }

  // Once every unit went through and a later step failed: all of it was written.
  void note_all_written(Outcome& outcome) {
    if (!units_.empty()) describe(outcome);
  }

 private:
  bool stop(Outcome& outcome, WriteUnit& unit) {
    unit.stopped = true;
    describe(outcome);
    return false;
  }

  void describe(Outcome& outcome) const {
    PartialWriteRecord record = partial_write_record(units_);
    record.json["recover"] = "run the same command again";
    outcome.partial = std::move(record.json);
    outcome.partial_text = record.text + "; run the same command again to write it all";
  }

  std::vector<WriteUnit> units_;
};

// The fields of `change` whose value in `read` differs, each with what was written and what
// came back, in the form the values show them.
std::vector<NotTaken> differing(const SettingsChange& change, const Settings& written, const Settings& read) {
  const std::vector<std::string_view> given = change.given();
  std::vector<NotTaken> differ;
  for (const SettingsField& field : settings_fields()) {
    if (std::find(given.begin(), given.end(), field.name) == given.end()) continue;
    const Json wrote = settings_field_json(field, written);
    const Json got = settings_field_json(field, read);
    if (wrote != got) differ.push_back({std::string(field.name), std::string(field.key), wrote, got});
  }
  return differ;
}

// What a write does besides writing: refuse on a finding (strict); stand-in reads, nothing
// checked or compared (a dry run).
struct WriteOptions {
  bool strict = false;
  bool dry_run = false;
};

// Reads what the check and the write need, checks the settings as they will stand (not in a
// dry run: its reads are stand-ins), writes, reads everything back.
Outcome write_settings(SettingsExchanges& exchanges, const SettingsChange& change, const WriteOptions& options) {
  Outcome outcome;
  Settings settings;
  change.apply_to(settings);
  const values::CheckedBlocks reads = values::blocks_to_read(change);
  if (reads.network_block && !read_block_step(exchanges, outcome, settings)) return outcome;
  if (reads.destination && !read_destination_step(exchanges, outcome, settings)) return outcome;
  change.apply_to(settings);
  if (!options.dry_run) {
    outcome.check_findings = findings_json(values::check_change(change, settings));
    if (options.strict && !outcome.check_findings.empty()) {
      outcome.refused = true;
      return outcome;
    }
  }
  SettingsWrite write;
  const auto destination = values::destination_bytes(settings.dest_ip, settings.dest_port);
  if (change.mac) write.add("mac", settings.mac.data(), settings.mac.size(), true);
  if (change.touches_network_block()) write.add("network block", nullptr, 0, false);
  if (change.touches_destination()) write.add("destination", destination.data(), destination.size(), true);
  const auto send_byte = [&](const WriteUnit& unit, std::size_t at) {
    const int base = unit.name == "mac" ? QUENNET_PARAM_MAC : QUENNET_PARAM_DESTINATION;
    return exchanges.write_byte(base + static_cast<int>(at), unit.bytes[at]);
  };
  const auto send_block = [&](const WriteUnit&) { return exchanges.write_block(settings); };
  if (!write.run(outcome, send_byte, send_block)) return outcome;

  Settings read_back;
  if (!read_all_steps(exchanges, outcome, read_back)) {
    write.note_all_written(outcome);
    return outcome;
  }
  if (options.dry_run) return outcome;  // its reads are stand-ins: nothing to show or compare
  outcome.readings = settings_json(read_back);
  outcome.not_taken = differing(change, settings, read_back);
  return outcome;
}

}  // namespace

bool read_network_block(const CommandTarget& target, Outcome& outcome, Settings& settings) {
  LinkExchanges exchanges(target.reader);
  return read_block_step(exchanges, outcome, settings);
}

bool read_settings(const CommandTarget& target, Outcome& outcome, Settings& settings) {
  LinkExchanges exchanges(target.reader);
  return read_all_steps(exchanges, outcome, settings);
}

bool write_network_block(const CommandTarget& target, Outcome& outcome, const Settings& settings) {
  LinkExchanges exchanges(target.reader);
  return outcome.step_ok(exchanges.write_block(settings), "network block write");
}

Outcome write_settings(const CommandTarget& target, const SettingsChange& change, bool strict) {
  LinkExchanges exchanges(target.reader);
  return write_settings(exchanges, change, WriteOptions{strict, target.dry_run});
}

std::vector<std::vector<std::uint8_t>> plan_settings_write(const SettingsChange& change, int addr) {
  PlannedExchanges exchanges(addr);
  write_settings(exchanges, change, WriteOptions{false, true});
  return exchanges.take_frames();
}

}  // namespace quennet::cli
