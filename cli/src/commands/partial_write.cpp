// The record of a write that stopped part way; see partial_write.h.
#include "commands/partial_write.h"

#include "input/typed_text.h"

namespace quennet::cli {
namespace {

// The third argument asks for spaces between the bytes, as in "11 22 33".
std::string spaced(const std::uint8_t* bytes, std::size_t size) { return hex_text(bytes, size, true); }

// "mac bytes 1-3 (11 22 33)", "mac byte 4 (44)", "network block".
std::string unit_part(const WriteUnit& unit, std::size_t from, std::size_t to) {
  // `from` counts from 0 and `to` is one past the end, while the text counts from 1: 0 and 3 give
  // "bytes 1-3", 3 and 4 give "byte 4". A block ignores the range.
  if (!unit.bytewise) return unit.name;
  const std::string range = to - from == 1 ? " byte " + std::to_string(from + 1)
                                           : " bytes " + std::to_string(from + 1) + "-" + std::to_string(to);
  return unit.name + range + " (" + spaced(unit.bytes.data() + from, to - from) + ")";
}

std::string listed(const Json& items) {
  std::string text;
  for (const Json& item : items) text += (text.empty() ? "" : ", ") + item.get<std::string>();
  return text;
}

}  // namespace

PartialWriteRecord partial_write_record(const std::vector<WriteUnit>& units) {
  Json written = Json::array();
  Json unconfirmed = Json::array();
  Json not_sent = Json::array();
  Json holds = Json::object();
  bool reached = true;  // units after the one that stopped were never begun
  for (const WriteUnit& unit : units) {
    const std::size_t size = unit.bytes.size();
    // Units never begun get no reader_holds entry, since nothing of them has changed.
    if (!reached) {
      not_sent.push_back(unit_part(unit, 0, size));
      continue;
    }
    if (unit.done || (unit.bytewise && unit.confirmed > 0))
      written.push_back(unit_part(unit, 0, unit.bytewise ? unit.confirmed : size));
    if (unit.stopped) {
      reached = false;
      // A bytewise unit marked stopped must have confirmed below its size, or this would read past
      // its bytes.
      unconfirmed.push_back(unit_part(unit, unit.confirmed, unit.confirmed + 1));
      if (unit.bytewise && unit.confirmed + 1 < size) not_sent.push_back(unit_part(unit, unit.confirmed + 1, size));
    }
    std::string held = unit.bytewise ? "" : unit.done ? "as written" : "??";
    for (std::size_t at = 0; unit.bytewise && at < size; ++at)
      held += (at == 0 ? "" : " ") + (at < unit.confirmed ? spaced(&unit.bytes[at], 1) : std::string("??"));
    holds[unit.name] = held;
  }
  std::string text = "written: " + (written.empty() ? std::string("nothing") : listed(written));
  if (!unconfirmed.empty()) text += "; sent but not confirmed (taken or not): " + listed(unconfirmed);
  if (!not_sent.empty()) text += "; not sent: " + listed(not_sent);
  text += "; the reader now holds, as far as known (?? unknown, the rest as it was): ";
  std::string held;
  for (const auto& [name, value] : holds.items())
    held += (held.empty() ? "" : "; ") + name + " " + value.get<std::string>();
  text += held;
  return {Json{{"written", written}, {"unconfirmed", unconfirmed}, {"not_sent", not_sent}, {"reader_holds", holds}},
          std::move(text)};
}

}  // namespace quennet::cli
