// `quennet doctor`: find a reader and say what is wrong with it.
//
// Over a serial port it tries the common line speeds (the one given first, then the field
// tool's 115200 and the slower ones) with the version request to address 255, and reports the
// speed that answers and the reader's own address (its reply's address byte). Over TCP it
// times the connection and says what a refusal or a silent host means. Then, on either link,
// 20 version exchanges (--exchanges N) give the round-trip times and count wrong checksums, late replies,
// stray bytes and requests left without a reply; the settings are read and checked (see
// settings_check.h). The report ends with what to do next.
#pragma once

#include "commands.h"
#include "reader_name.h"

#include <string_view>

namespace quennet::cli {

inline constexpr std::string_view kDoctor = "doctor";

// The whole diagnosis of one reader, printed as text or one JSON object; returns the exit
// status: 0 found and nothing wrong, 7 found with findings, 3 the port or connection could not
// be opened, 4 no reader answered. `address` is --addr: other than 255, the reader found must
// answer at it too, else that is a finding (address_not_answered) that names the address it
// answers at. `args` holds --exchanges (20 unless given).
int run_doctor(const ReaderName& reader, int address, const CommandArgs& args, bool json, bool trace);

// The part that runs on a link a fleet opened: the exchanges and the settings, no speed search.
Runner prepare_doctor(const CommandArgs& args);

}  // namespace quennet::cli
