// The JSON the program writes: objects keep their keys in the order they were added.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace quennet::cli {

using Json = nlohmann::ordered_json;

// One JSON text on one line. Strings that are not UTF-8 (a name from an inventory, a device
// path) are written with U+FFFD in place of their bad bytes: dump() would throw on them.
inline std::string json_text(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace quennet::cli
