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

#include "commands/runner.h"
#include "failure/failure_table.h"
#include "input/command_args.h"
#include "input/reader_name.h"
#include "session/reader_link.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quennet::cli {

// What a run of version exchanges gave.
struct ExchangeFigures {
  int sent = 0;
  std::vector<double> round_trips;  // of the exchanges that succeeded, in ms
  int wrong_checksums = 0;
  int late = 0;      // no reply in time, but one came after (seen through the relay)
  int stray = 0;     // bytes that were not the reply: a malformed one, or more than the reply
  int no_reply = 0;  // nothing in time, and nothing after
  bool relayed = false;
};

// Something wrong with a reader that answered.
struct DoctorFinding {
  std::string id;        // stable: "wrong_checksums", "address_not_answered", a settings check's id
  std::string severity;  // "error", "warning"
  std::string text;
};

// How the reader was reached. TCP: the connection's time and, when it failed, how. Serial: the
// port as named, the device it led to, the address the version requests went to, each speed
// tried with what it gave, and the speed that answered or why the port would not open.
struct LinkRecord {
  struct Attempt {
    int speed = 0;
    std::string result;  // "answered", "answered_late", "bytes_but_no_frame", "silent", "open_failed"
  };
  struct OpenFailure {
    int result = 0;
    std::string trouble;  // a port trouble's id
  };
  bool tcp = false;
  double connect_ms = 0;
  std::string connect;  // TCP that failed: "refused" or "no_answer"
  std::string port;
  std::string device;
  int address = 0;
  std::vector<Attempt> tried;
  std::optional<int> speed;
  std::optional<OpenFailure> open;
};

struct Diagnosis {
  ReaderName reader;
  int requested_address = 255;  // --addr: the address the user reaches the reader at
  bool found = false;
  Failure failure = Failure::None;  // OpenFailed, NoAnswer, WithFindings or None
  LinkRecord link;
  int address = -1;
  std::string firmware;
  ExchangeFigures exchanges;
  Settings settings;
  bool settings_read = false;
  std::vector<DoctorFinding> findings;
  std::vector<std::string> problems;  // why it was not found, or what failed after
  std::vector<std::string> next;      // what to do next
};

// Opens `link` to `reader` in the mode the session chose; the library's result.
using DoctorLinkOpener = std::function<int(ReaderLink& link, const ReaderName& reader)>;

// --exchanges, 1..1000. Throws UsageError.
int doctor_exchanges(const CommandArgs& args);

// The whole diagnosis of one reader: found and nothing wrong, found with findings, the port or
// connection could not be opened, or no reader answered. `address` is --addr: other than 255,
// the reader found must answer at it too, else that is a finding (address_not_answered) that
// names the address it answers at.
Diagnosis diagnose_reader(const DoctorLinkOpener& open, const ReaderName& reader, int address, int exchanges);

// The part that runs on a link a fleet opened: the exchanges and the settings, no speed search.
Runner prepare_doctor(const CommandArgs& args);

}  // namespace quennet::cli
