// Reading and writing the settings as the field tool does, for `settings get`, `settings set`
// and `network get` / `network set`; see settings_io.h.
//
// A write reads back what it wrote and names the fields that did not take; one stopped part
// way says what went through.
#include "settings_io.h"

#include "partial_write.h"

#include <algorithm>

namespace quennet::cli {
namespace {

std::array<std::uint8_t, QUENNET_VALUE16_SIZE> value16_bytes(std::uint16_t value16) {
  // High byte first: 0x1234 becomes 12 34. read_network_block joins the bytes in the same order.
  return {static_cast<std::uint8_t>(value16 >> 8), static_cast<std::uint8_t>(value16 & 0xFF)};
}

bool read_destination(const Link& link, Outcome& outcome, Settings& settings) {
  values::DestinationBytes bytes{};
  if (!outcome.step_ok(Parameter_GetReader(link.hCom, link.sock, QUENNET_PARAM_DESTINATION,
                                           QUENNET_PARAM_DESTINATION_SIZE, bytes.data(), link.addr),
                       "destination read"))
    return false;
  // The destination fields change only after a successful read; a failure leaves them as they
  // were.
  settings.dest_ip = values::destination_ip(bytes);
  settings.dest_port = values::destination_port(bytes);
  return true;
}

// ---- A settings write that stops part way (see partial_write.h) ----------------------------

class SettingsWrite {
 public:
  void add(std::string name, const std::uint8_t* bytes, std::size_t size, bool bytewise) {
    // The bytes are copied into the unit, so the caller's buffer need not outlive this call. A
    // null pointer with size 0 gives an empty unit.
    units_.push_back({std::move(name), {bytes, bytes + size}, bytewise, 0, false, false});
  }

  // Sends every unit in order until one fails; `send_block` sends a unit that is not bytewise.
  template <typename SendByte, typename SendBlock>
  bool run(Outcome& outcome, SendByte&& send_byte, SendBlock&& send_block) {
    for (WriteUnit& unit : units_) {
      const std::string step = unit.name + " write";
      if (!unit.bytewise) {
        // The whole unit is one exchange, so no count of confirmed bytes is kept for it.
        if (!outcome.step_ok(send_block(unit), step)) return stop(outcome, unit);
      } else {
        // The loop counts in the unit itself, so a failure leaves the number of bytes that went
        // through. If the fourth byte of a MAC fails, confirmed stays at 3 and the partial record
        // can tell.
        for (; unit.confirmed < unit.bytes.size(); ++unit.confirmed)
          if (!outcome.step_ok(send_byte(unit, unit.confirmed), step)) return stop(outcome, unit);
      }
      unit.done = true;
    }
    return true;
  }

  // Once every unit went through and a later step failed: all of it was written.
  void note_all_written(Outcome& outcome) {
    // With no units nothing was written, so there is no partial write to report.
    if (!units_.empty()) describe(outcome);
  }

 private:
  bool stop(Outcome& outcome, WriteUnit& unit) {
    // Set before describe, which builds its record from the units' current state.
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
    // Fields completed from the reader are skipped: only what the user gave can be reported as not
    // taken.
    if (std::find(given.begin(), given.end(), field.name) == given.end()) continue;
    const Json wrote = settings_field_json(field, written);
    const Json got = settings_field_json(field, read);
    // The comparison uses the displayed form, so two values that are shown alike count as equal.
    if (wrote != got) differ.push_back({std::string(field.name), std::string(field.key), wrote, got});
  }
  return differ;
}

}  // namespace

bool read_network_block(const Link& link, Outcome& outcome, Settings& settings) {
  std::array<std::uint8_t, QUENNET_VALUE16_SIZE> value16{};
  if (!outcome.step_ok(Config_GetIntrnetAccess(link.hCom, link.sock, settings.ip.data(), settings.mask.data(),
                                               settings.gateway.data(), value16.data(), link.addr),
                       "network block read"))
    return false;
  // Joins the two bytes high byte first, so 12 34 gives 0x1234.
  settings.value16 = static_cast<std::uint16_t>(value16[0] << 8 | value16[1]);
  return true;
}

bool read_settings(const Link& link, Outcome& outcome, Settings& settings) {
  // The chain stops at the first read that fails, so later reads are not sent and the outcome
  // names the failing step.
  return outcome.step_ok(Parameter_GetReader(link.hCom, link.sock, QUENNET_PARAM_MAC, QUENNET_PARAM_MAC_SIZE,
                                             settings.mac.data(), link.addr),
                         "MAC read") &&
         read_network_block(link, outcome, settings) && read_destination(link, outcome, settings);
}

bool write_network_block(const Link& link, Outcome& outcome, const Settings& settings) {
  const auto value16 = value16_bytes(settings.value16);
  return outcome.step_ok(Config_SetIntrnetAccess(link.hCom, link.sock, settings.ip.data(), settings.mask.data(),
                                                 settings.gateway.data(), value16.data(), link.addr),
                         "network block write");
}

Outcome write_settings(const Link& link, const SettingsChange& change) {
  Outcome outcome;
  Settings settings;
  // Puts the given values in place first; when a group is given in full, no read is needed to
  // complete it.
  change.apply_to(settings);
  const bool whole_block = change.ip && change.mask && change.gateway && change.value16;
  if (change.touches_network_block() && !whole_block) {
    if (!read_network_block(link, outcome, settings)) return outcome;
    // The read has overwritten the given fields with the reader's values, so they are applied
    // again. With only a mask given, the address, gateway and value16 stay as read and the new
    // mask goes back in.
    change.apply_to(settings);
  }
  if (change.touches_destination() && !(change.dest_ip && change.dest_port)) {
    // Both completing reads come before the first write, so a failure here leaves the reader's
    // settings unchanged.
    if (!read_destination(link, outcome, settings)) return outcome;
    change.apply_to(settings);
  }
  SettingsWrite write;
  // Composed only now, when settings holds the given destination values and those completed from
  // the reader.
  const auto destination = values::destination_bytes(settings.dest_ip, settings.dest_port);
  if (change.mac) write.add("mac", settings.mac.data(), settings.mac.size(), true);
  // This unit carries no bytes: send_block takes the values from settings. Units are sent in the
  // order they are added here.
  if (change.touches_network_block()) write.add("network block", nullptr, 0, false);
  if (change.touches_destination()) write.add("destination", destination.data(), destination.size(), true);
  const auto send_byte = [&](const WriteUnit& unit, std::size_t at) {
    // Every bytewise unit not named "mac" is written at the destination's base, so a further
    // bytewise unit needs its own case. The byte at index 3 of the MAC goes to QUENNET_PARAM_MAC +
    // 3.
    const int base = unit.name == "mac" ? QUENNET_PARAM_MAC : QUENNET_PARAM_DESTINATION;
    return Parameter_SetReader(link.hCom, link.sock, base + static_cast<int>(at), 1, &unit.bytes[at], link.addr);
  };
  const auto send_block = [&](const WriteUnit&) {
    // A local outcome takes the inner step, and only its result is passed on; run then records
    // that result in the real outcome, so the step is not recorded there twice.
    Outcome block;
    write_network_block(link, block, settings);
    return block.result;
  };
  if (!write.run(outcome, send_byte, send_block)) return outcome;

  Settings read_back;
  if (!read_settings(link, outcome, read_back)) {
    // Every write was confirmed and only the read back failed, so the outcome has to say that the
    // settings went out.
    write.note_all_written(outcome);
    return outcome;
  }
  // Shows what the reader returned, not what was sent, so a field that did not take appears with
  // its actual value.
  outcome.values = settings_json(read_back);
  // A dry run's read back consists of zero bytes, so comparing would report nonzero settings as
  // not taken.
  if (!link.dry_run) outcome.not_taken = differing(change, settings, read_back);
  return outcome;
}

}  // namespace quennet::cli
