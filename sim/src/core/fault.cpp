// Fault rule parsing and the shaping of a reply by a fault.
#include <quennet/sim/fault.h>
#include <quennet/sim/frame_codec.h>

#include <algorithm>
#include <charconv>
#include <limits>
#include <stdexcept>
#include <string>

#include "reply_plan.h"

namespace quennet::sim {

namespace {

[[noreturn]] void reject(std::string_view text, std::string_view why) {
  throw std::invalid_argument("fault \"" + std::string(text) + "\": " + std::string(why));
}

// Decimal, or hexadecimal after 0x.
std::optional<std::uint64_t> parse_number(std::string_view text) {
  int base = 10;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (error != std::errc{} || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

std::optional<std::chrono::milliseconds> parse_duration(std::string_view text) {
  std::uint64_t scale = 1;
  if (text.ends_with("ms")) {
    text.remove_suffix(2);
  } else if (text.ends_with("s")) {
    text.remove_suffix(1);
    scale = 1000;
  }
  const auto value = parse_number(text);
  if (!value || *value > 3'600'000 / scale) return std::nullopt;
  return std::chrono::milliseconds(static_cast<std::chrono::milliseconds::rep>(*value * scale));
}

std::optional<std::vector<std::uint8_t>> parse_hex(std::string_view text) {
  if (text.empty() || text.size() % 2 != 0) return std::nullopt;
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = 0; i < text.size(); i += 2) {
    std::uint8_t byte = 0;
    const auto [end, error] = std::from_chars(text.data() + i, text.data() + i + 2, byte, 16);
    if (error != std::errc{} || end != text.data() + i + 2) return std::nullopt;
    bytes.push_back(byte);
  }
  return bytes;
}

}  // namespace

FaultRule parse_fault_rule(std::string_view text) {
  const auto colon = text.find(':');
  if (colon == std::string_view::npos) reject(text, "expected TARGET:ITEM[,ITEM...]");
  FaultRule rule;
  const std::string_view target = text.substr(0, colon);
  if (target != "all") {
    const auto code = parse_number(target);
    if (!code || *code > 0xFF) reject(text, "target must be `all` or a command code 0..255");
    rule.command = static_cast<std::uint8_t>(*code);
  }

  std::string_view items = text.substr(colon + 1);
  bool split_set = false;
  for (bool more = true; more;) {
    const auto comma = items.find(',');
    const std::string_view item = items.substr(0, comma);
    more = comma != std::string_view::npos;
    if (more) items.remove_prefix(comma + 1);
    if (item.empty()) reject(text, "empty fault item");
    const auto equals = item.find('=');
    const std::string_view key = item.substr(0, equals);
    const bool has_value = equals != std::string_view::npos;
    const std::string_view value = has_value ? item.substr(equals + 1) : std::string_view{};
    const auto need_value = [&] {
      if (!has_value) reject(text, std::string(key) + " needs a value");
    };
    const auto count = [&]() -> std::size_t {
      need_value();
      const auto number = parse_number(value);
      if (!number || *number > std::numeric_limits<std::uint32_t>::max())
        reject(text, std::string(key) + " needs a count");
      return static_cast<std::size_t>(*number);
    };
    const auto duration = [&] {
      need_value();
      const auto parsed = parse_duration(value);
      if (!parsed) reject(text, std::string(key) + " needs a duration such as 50ms or 2s");
      return *parsed;
    };
    const auto bytes = [&] {
      need_value();
      auto parsed = parse_hex(value);
      if (!parsed) reject(text, std::string(key) + " needs hex bytes such as FF00");
      return *std::move(parsed);
    };
    const auto no_value = [&] {
      if (has_value) reject(text, std::string(key) + " takes no value");
    };

    Fault& fault = rule.fault;
    if (key == "silent") {
      no_value();
      fault.silent = true;
    } else if (key == "silent-after") {
      fault.silent_after = count();
    } else if (key == "status") {
      const std::size_t status = count();
      if (status > 0xFF) reject(text, "status must be 0..255");
      fault.status = static_cast<std::uint8_t>(status);
    } else if (key == "reply") {
      fault.reply = bytes();
    } else if (key == "bad-checksum") {
      no_value();
      fault.bad_checksum = true;
    } else if (key == "delay") {
      fault.delay = duration();
    } else if (key == "split") {
      fault.split = count();
      if (fault.split == 0) reject(text, "split needs at least 1 piece");
      split_set = true;
    } else if (key == "gap") {
      fault.gap = duration();
    } else if (key == "garbage") {
      fault.garbage = bytes();
    } else if (key == "extra") {
      fault.extra = bytes();
    } else if (key == "close") {
      no_value();
      fault.close_after = 0;
    } else if (key == "close-after") {
      fault.close_after = count();
    } else {
      reject(text, "unknown item `" + std::string(key) + "`");
    }
  }
  if (rule.fault.gap.count() > 0 && !split_set) reject(text, "gap needs split");
  if (rule.fault.reply && (rule.fault.status || rule.fault.bad_checksum)) {
    reject(text, "reply is sent as given: it takes neither status nor bad-checksum");
  }
  return rule;
}

WirePlan plan_reply(std::uint8_t address, const std::optional<Reply>& reply, const Fault& fault) {
  WirePlan plan;
  if (!reply || fault.silent) return plan;

  std::vector<std::uint8_t> frame;
  if (fault.reply) {
    frame = *fault.reply;
  } else {
    frame = fault.status ? encode_reply(address, *fault.status) : encode_reply(address, reply->status, reply->data);
    // Any change to the checksum byte alone breaks the zero sum.
    if (fault.bad_checksum) frame.back() = static_cast<std::uint8_t>(frame.back() + 1);
  }

  std::vector<std::uint8_t> wire = fault.garbage;
  wire.insert(wire.end(), frame.begin(), frame.end());
  wire.insert(wire.end(), fault.extra.begin(), fault.extra.end());
  if (fault.close_after) {
    wire.resize(std::min(wire.size(), *fault.close_after));
    plan.close = true;
  }

  plan.delay = fault.delay;
  plan.gap = fault.gap;
  const std::size_t pieces = std::clamp<std::size_t>(fault.split, 1, std::max<std::size_t>(wire.size(), 1));
  for (std::size_t i = 0, start = 0; i < pieces && start < wire.size(); ++i) {
    const std::size_t end = wire.size() * (i + 1) / pieces;
    plan.pieces.emplace_back(wire.begin() + static_cast<std::ptrdiff_t>(start),
                             wire.begin() + static_cast<std::ptrdiff_t>(end));
    start = end;
  }
  return plan;
}

}  // namespace quennet::sim
