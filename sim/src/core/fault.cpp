// Fault rule parsing: the rule text of --fault into a Fault.
#include <quennet/sim/fault.h>

#include <algorithm>
#include <charconv>
#include <limits>
#include <stdexcept>
#include <string>
#include <variant>

namespace quennet::sim {

namespace {

// Every failure while parsing a rule ends here as std::invalid_argument, and the message quotes
// the whole rule text, not only the item that failed. parse_duration stays outside this: it
// returns empty and leaves the wording to its caller.
[[noreturn]] void reject(std::string_view text, std::string_view why) {
  throw std::invalid_argument("fault \"" + std::string(text) + "\": " + std::string(why));
}

// Decimal, or hexadecimal after 0x.
std::optional<std::uint64_t> parse_number(std::string_view text) {
  int base = 10;
  // A bare "0x" is too short for this branch: it is read as decimal, stops at the x and is refused
  // below.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  // The whole text must be used up, so "12a" is refused although 12 was read. A number beyond 64
  // bits comes back with an error set rather than wrapped.
  if (error != std::errc{} || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

// Two digits make a byte, with no separators and no 0x prefix: "FF00" gives FF and 00. Empty text
// is refused, so "reply=" cannot stand for a reply of no bytes.
std::optional<std::vector<std::uint8_t>> parse_hex(std::string_view text) {
  if (text.empty() || text.size() % 2 != 0) return std::nullopt;
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = 0; i < text.size(); i += 2) {
    std::uint8_t byte = 0;
    const auto [end, error] = std::from_chars(text.data() + i, text.data() + i + 2, byte, 16);
    // from_chars reports no error when it stops after one good digit, so a pair such as "F-" is
    // caught only by comparing the end.
    if (error != std::errc{} || end != text.data() + i + 2) return std::nullopt;
    bytes.push_back(byte);
  }
  return bytes;
}

}  // namespace

namespace {

// One ITEM of a rule: its key and, after '=', its value.
struct Item {
  // Both views point into the rule text, which must outlive the item.
  std::string_view key;
  // Empty only when the item has no '='. "silent=" has a value, though an empty one, and is
  // refused like any other value given to silent.
  std::optional<std::string_view> value;
};

// What follows a key: nothing, or one of three kinds of value.
enum class Takes { kNothing, kCount, kDuration, kBytes };
using Value = std::variant<std::monostate, std::size_t, std::chrono::milliseconds, std::vector<std::uint8_t>>;

struct ItemKind {
  std::string_view key;
  // Decides which alternative of Value parse_value fills in. The apply function must take that
  // same one, because std::get throws on a mismatch.
  Takes takes;
  // Stores the parsed value; returns why it is refused, or nothing.
  std::optional<std::string_view> (*apply)(Fault& fault, Value& value);
};

// Moves the value out so that a byte list is not copied; an apply function should therefore take
// its value only once.
template <typename T>
T take(Value& value) {
  return std::move(std::get<T>(value));
}

// Keys are compared whole, so "silent" and "silent-after" do not clash and the order of rows does
// not matter. Each apply function assigns its field, so when an item is repeated the last one
// wins.
constexpr ItemKind kItems[] = {
    {"silent", Takes::kNothing, [](Fault& f, Value&) -> std::optional<std::string_view> {
       f.silent = true;
       return {};
     }},
    {"silent-after", Takes::kCount, [](Fault& f, Value& v) -> std::optional<std::string_view> {
       f.silent_after = take<std::size_t>(v);
       return {};
     }},
    {"status", Takes::kCount, [](Fault& f, Value& v) -> std::optional<std::string_view> {
       const std::size_t status = take<std::size_t>(v);
       // Tested before the cast, which would turn 256 into 0.
       if (status > 0xFF) return "status must be 0..255";
       f.status = static_cast<std::uint8_t>(status);
       return {};
     }},
    {"reply", Takes::kBytes, [](Fault& f, Value& v) -> std::optional<std::string_view> {
       f.reply = take<std::vector<std::uint8_t>>(v);
       return {};
     }},
    {"bad-checksum", Takes::kNothing, [](Fault& f, Value&) -> std::optional<std::string_view> {
       f.bad_checksum = true;
       return {};
     }},
    {"delay", Takes::kDuration, [](Fault& f, Value& v) -> std::optional<std::string_view> {
       f.delay = take<std::chrono::milliseconds>(v);
       return {};
     }},
    {"split", Takes::kCount, [](Fault& f, Value& v) -> std::optional<std::string_view> {
       f.split = take<std::size_t>(v);
       if (f.split == 0) return "split needs at least 1 piece";
       return {};
     }},
    {"gap", Takes::kDuration, [](Fault& f, Value& v) -> std::optional<std::string_view> {
       f.gap = take<std::chrono::milliseconds>(v);
       return {};
     }},
    {"garbage", Takes::kBytes, [](Fault& f, Value& v) -> std::optional<std::string_view> {
       f.garbage = take<std::vector<std::uint8_t>>(v);
       return {};
     }},
    {"extra", Takes::kBytes, [](Fault& f, Value& v) -> std::optional<std::string_view> {
       f.extra = take<std::vector<std::uint8_t>>(v);
       return {};
     }},
    {"close", Takes::kNothing, [](Fault& f, Value&) -> std::optional<std::string_view> {
       // Plain close is close-after=0. Both write the same field, so the later of the two in a
       // rule decides.
       f.close_after = 0;
       return {};
     }},
    {"close-after", Takes::kCount, [](Fault& f, Value& v) -> std::optional<std::string_view> {
       f.close_after = take<std::size_t>(v);
       return {};
     }},
};

// The item's value as its kind takes it, or the reason it does not fit.
std::variant<Value, std::string> parse_value(const ItemKind& kind, const Item& item) {
  const std::string key(item.key);
  if (kind.takes == Takes::kNothing) {
    if (item.value) return key + " takes no value";
    return Value{};
  }
  if (!item.value) return key + " needs a value";
  switch (kind.takes) {
    case Takes::kCount: {
      const auto number = parse_number(*item.value);
      // Bounding counts to 32 bits keeps the cast to std::size_t lossless where that type is 32
      // bits wide: 4294967295 is taken, 4294967296 refused.
      if (!number || *number > std::numeric_limits<std::uint32_t>::max()) return key + " needs a count";
      return Value{static_cast<std::size_t>(*number)};
    }
    case Takes::kDuration: {
      const auto duration = parse_duration(*item.value);
      if (!duration) return key + " needs a duration such as 50ms or 2s";
      return Value{*duration};
    }
    // Only kBytes gets here, since kNothing returned above; as the default it also gives every
    // path a return.
    default: {
      auto bytes = parse_hex(*item.value);
      if (!bytes) return key + " needs hex bytes such as FF00";
      return Value{*std::move(bytes)};
    }
  }
}

void apply_item(std::string_view text, const Item& item, Fault& fault) {
  const auto kind = std::find_if(std::begin(kItems), std::end(kItems), [&](const ItemKind& k) { return k.key == item.key; });
  if (kind == std::end(kItems)) reject(text, "unknown item `" + std::string(item.key) + "`");
  auto value = parse_value(*kind, item);
  // The error text has to be ruled out first: std::get<Value> below would throw on it.
  if (const auto* why = std::get_if<std::string>(&value)) reject(text, *why);
  // A refused value may already be stored, as with split=0; the throw abandons the whole rule, so
  // the half-filled fault is never returned.
  if (const auto why = kind->apply(fault, std::get<Value>(value))) reject(text, *why);
}

// Takes the next ITEM off the front of `items`; `more` says whether another follows.
Item next_item(std::string_view text, std::string_view& items, bool& more) {
  const auto comma = items.find(',');
  const std::string_view item = items.substr(0, comma);
  more = comma != std::string_view::npos;
  if (more) items.remove_prefix(comma + 1);
  // A trailing comma sets `more`, so "all:silent," asks for a second item and finds it empty here.
  // "all:" ends here too, on its first item.
  if (item.empty()) reject(text, "empty fault item");
  const auto equals = item.find('=');
  if (equals == std::string_view::npos) return {item, std::nullopt};
  return {item.substr(0, equals), item.substr(equals + 1)};
}

}  // namespace

std::optional<std::chrono::milliseconds> parse_duration(std::string_view text) {
  std::uint64_t scale = 1;
  // "ms" must be tried before "s", which it also ends with: "50ms" would otherwise leave "50m" and
  // be refused. Without a suffix the number counts milliseconds.
  if (text.ends_with("ms")) {
    text.remove_suffix(2);
  } else if (text.ends_with("s")) {
    text.remove_suffix(1);
    scale = 1000;
  }
  const auto value = parse_number(text);
  // The limit is one hour. Dividing it by the scale, rather than multiplying the value first,
  // keeps a huge number from overflowing: "3600s" passes as 3600 <= 3600000 / 1000, "3601s" does
  // not.
  if (!value || *value > 3'600'000 / scale) return std::nullopt;
  return std::chrono::milliseconds(static_cast<std::chrono::milliseconds::rep>(*value * scale));
}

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
  bool split_set = false;
  std::string_view items = text.substr(colon + 1);
  for (bool more = true; more;) {
    const Item item = next_item(text, items, more);
    apply_item(text, item, rule.fault);
    split_set = split_set || item.key == "split";
  }
  // Checked once all items are in, so gap may come before split in the rule. A gap of 0 passes
  // without split.
  if (rule.fault.gap.count() > 0 && !split_set) reject(text, "gap needs split");
  if (rule.fault.reply && (rule.fault.status || rule.fault.bad_checksum)) {
    reject(text, "reply is sent as given: it takes neither status nor bad-checksum");
  }
  return rule;
}

}  // namespace quennet::sim
