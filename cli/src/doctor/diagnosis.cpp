// The reader diagnosis; see diagnosis.h.
#include "doctor/diagnosis.h"

#include "commands/settings_io.h"
#include "input/typed_text.h"
#include "platform/port_trouble.h"
#include "render/diagnosis_render.h"

#include <command_codes.h>
#include <frame.h>
#include <recovery.h>
#include <settings_check.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <span>
#include <thread>

namespace quennet::cli {
namespace {

using Clock = std::chrono::steady_clock;

// Finds a reader over serial or TCP with version requests to address 255, then measures the line
// with more of them and checks the reader's settings. diagnose_reader passes one Diagnosis through
// the steps: find_speed or connect_tcp leaves the link open and hands back the first Probe,
// check_requested_address picks the address to go on with, and measure, add_link_findings and
// check_reader_settings fill in the rest. advise comes last because it reads the findings gathered
// before it. prepare_doctor runs the later steps on a link that is already open. The version
// requests go through version_probe, and count sorts each measured one into a figure.
constexpr std::uint8_t kAnyReader = 255;
// The field tool's speed first, then the slower common ones.
constexpr int kCommonSpeeds[] = {kDefaultBaud, 57600, 38400, 19200, 9600};
// The library gives up on a connection after 2 s; a refusal comes back well before.
constexpr double kRefusedWithinMs = 1500;
// Bytes that follow a reply have this long to arrive before the last exchange is judged.
constexpr auto kStragglerWait = std::chrono::milliseconds(100);
// A request that got nothing in time: the relay is watched this long for a late reply. The
// library no longer waits for one before it returns; the next exchange on the link would,
// and would drop it unseen.
constexpr auto kLateReplyWatch = recovery::kLateReplyWindow;
// The pause between two looks at the relay: short against the watch, so a late reply is noticed
// soon after it is whole, without spinning.
constexpr auto kRelayLook = std::chrono::milliseconds(10);
constexpr long kMaxExchanges = 1000;

// Clock is the steady clock, so a change of the system time during an exchange cannot distort the
// figure.
double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Milliseconds to two decimals, as the report shows them.
double rounded(double ms) { return static_cast<double>(static_cast<long>(ms * 100 + 0.5)) / 100; }

// One version request, as it went. `seen` is what the relay saw come back
// (empty without a relay): after a time-out, a whole reply there is a late one.
struct Probe {
  // Starts as a failure, so a Probe that was not run does not count as answered; measure relies on
  // this when it has no previous exchange.
  int result = QUENNET_ERR_RECEIVE;
  // Set while result keeps the time-out code, which is why answered() looks at both.
  bool late = false;
  double ms = 0;
  std::uint8_t address = 0;
  std::string firmware;
  // The frame's size by its length byte, 0 until read_version has run. count_trailing compares
  // what the relay holds with it.
  std::size_t reply_size = 0;
  std::vector<std::uint8_t> seen;

  bool answered() const { return result == QUENNET_OK || late; }
};

// A whole version reply with a good checksum at the start of `bytes`: its size, or 0.
std::size_t version_reply_size(std::span<const std::uint8_t> bytes) {
  // The size test comes first: the header and length bytes may be read only once the head is
  // there.
  if (bytes.size() < frame::kReplyHeadSize || bytes[frame::kHeaderAt] != frame::kReplyHeader) return 0;
  // The length byte decides where the frame ends, so extra bytes after a good reply do not spoil
  // it: the checksum runs over the first `size` bytes, and a good frame, its checksum byte
  // included, gives 0.
  const std::size_t size = frame::reply_size(bytes[frame::kLengthAt]);
  // The version's two data bytes: status, major, minor, checksum.
  if (bytes[frame::kLengthAt] < 4 || bytes.size() < size || frame::checksum_of(bytes.first(size)) != 0) return 0;
  return size;
}

// Checks nothing itself: the caller must have had a size other than 0 from version_reply_size for
// the same bytes, or the data bytes read here may not exist.
void read_version(Probe& probe, std::span<const std::uint8_t> reply) {
  probe.address = reply[frame::kAddressAt];
  // Two plain numbers without padding: data bytes 3 and 7 give "3.7".
  probe.firmware = std::to_string(reply[frame::kDataAt]) + "." + std::to_string(reply[frame::kDataAt + 1]);
  probe.reply_size = frame::reply_size(reply[frame::kLengthAt]);
}

// The request goes to the reader object's address.
Probe version_probe(const CommandTarget& target, const ReaderLink* relay) {
  std::array<std::uint8_t, frame::kMinFrameSize> request{};
  frame::compose(request, static_cast<std::uint8_t>(target.reader.address()), code::kGetVersion);
  std::array<std::uint8_t, frame::kReplyBufferSize> reply{};
  Probe probe;
  const auto start = Clock::now();
  const int size = static_cast<int>(request.size());
  probe.result = target.reader.connection().exchange(request.data(), reply.data(), size);
  // Taken at once, so that neither the checks nor the watch for a late reply below count as
  // round-trip time.
  probe.ms = ms_since(start);
  // The library's OK means that an exchange took place; the frame is still to be judged. A failure
  // found here replaces the OK, and the next test then leaves that code alone.
  if (probe.result == QUENNET_OK) probe.result = frame::validate_reply(reply);
  // A valid frame too short to hold a version is turned into a malformed reply, so read_version
  // below cannot read data bytes that are not there.
  if (probe.result == QUENNET_OK && version_reply_size(reply) == 0) probe.result = QUENNET_ERR_REPLY;
  // Taken whatever the result: after a failure, these bytes let count tell a stray reply from
  // silence.
  if (relay != nullptr) probe.seen = relay->last_reply();
  // The watch is for a time-out with nothing seen so far. If some bytes had already come, they are
  // judged as they stand.
  if (relay != nullptr && probe.result == QUENNET_ERR_RECEIVE && probe.seen.empty()) {
    const auto watch_end = Clock::now() + kLateReplyWatch;
    // Ends at the first whole version reply or when the window closes. Bytes that never make up a
    // whole reply stay in `seen`, and count then takes the exchange as stray, not as unanswered.
    while (version_reply_size(probe.seen) == 0 && Clock::now() < watch_end) {
      std::this_thread::sleep_for(kRelayLook);
      probe.seen = relay->last_reply();
    }
  }
  if (probe.result == QUENNET_OK) {
    read_version(probe, reply);
  } else if (probe.result == QUENNET_ERR_RECEIVE && version_reply_size(probe.seen) != 0) {
    // The result stays the time-out code, which keeps the late reply out of the round trips.
    probe.late = true;
    read_version(probe, probe.seen);
  }
  return probe;
}

// ---- The exchanges -------------------------------------------------------------------------

void count(ExchangeFigures& figures, const Probe& probe) {
  ++figures.sent;
  // The first test that holds takes the exchange, so one call adds to one figure besides `sent`.
  // The order matters: a reply with a wrong checksum or a late one can leave bytes in `seen` too,
  // and would count as stray if that were tested first.
  if (probe.result == QUENNET_OK) {
    figures.round_trips.push_back(probe.ms);
  } else if (probe.result == QUENNET_ERR_CHECKSUM) {
    ++figures.wrong_checksums;
  } else if (probe.late) {
    ++figures.late;
  } else if (probe.result == QUENNET_ERR_REPLY || !probe.seen.empty()) {
    // Without a relay `seen` is empty, so a plain time-out falls through to no_reply.
    ++figures.stray;
  } else {
    ++figures.no_reply;
  }
}

// Bytes beyond a good reply arrive after the exchange returned: they are counted from what the
// relay holds when the next request goes out (or a moment after the last).
void count_trailing(ExchangeFigures& figures, const Probe& previous, const ReaderLink* relay) {
  // An exchange without an answer was already judged by its bytes in count; with its reply_size of
  // 0, those same bytes would be counted a second time here.
  if (relay == nullptr || !previous.answered()) return;
  // Counts the exchange, not the bytes: a reply of 10 bytes with 12 held adds one. The exchange
  // was already counted as a round trip or as late, so the figures can add up to more than `sent`.
  if (relay->last_reply().size() > previous.reply_size) ++figures.stray;
}

ExchangeFigures measure(const CommandTarget& target, const ReaderLink* relay, int exchanges) {
  ExchangeFigures figures;
  // Without a relay `late` stays 0 and trailing bytes go uncounted; this flag tells such a 0 from
  // one that was observed.
  figures.relayed = relay != nullptr;
  Probe previous;
  for (int at = 0; at < exchanges; ++at) {
    // Must come before the next version_probe, whose request makes the relay's last reply that of
    // the new exchange.
    if (at > 0) count_trailing(figures, previous, relay);
    previous = version_probe(target, relay);
    count(figures, previous);
  }
  std::this_thread::sleep_for(kStragglerWait);
  // The loop judges an exchange when the next one starts, and the last has no next, so it is
  // judged here after the wait.
  count_trailing(figures, previous, relay);
  return figures;
}

// ---- Findings ------------------------------------------------------------------------------

DoctorFinding finding(std::string_view id, std::string_view severity, std::string text) {
  return {std::string(id), std::string(severity), std::move(text)};
}

// One finding for each figure above 0. advise looks these ids up by prefix ("late", "stray"), so a
// renamed id needs a change there too.
void add_link_findings(const ExchangeFigures& figures, std::vector<DoctorFinding>& findings) {
  // With 3 late replies in 20 exchanges the text begins "3 of 20 exchanges".
  const auto of_exchanges = [&figures](int count) {
    return std::to_string(count) + " of " + std::to_string(figures.sent) + " exchanges";
  };
  if (figures.wrong_checksums > 0)
    findings.push_back(finding("wrong_checksums", "error",
                               of_exchanges(figures.wrong_checksums) +
                                   " got a reply with a wrong checksum: check the cable, its length and shielding."));
  if (figures.late > 0)
    findings.push_back(finding("late_replies", "warning",
                               of_exchanges(figures.late) + " got their reply only after the time-out."));
  if (figures.stray > 0)
    findings.push_back(finding("stray_replies", "warning",
                               of_exchanges(figures.stray) +
                                   " saw bytes that were not the reply: noise, or another device on the line."));
  if (figures.no_reply > 0)
    findings.push_back(
        finding("no_reply", "warning", of_exchanges(figures.no_reply) + " got no reply at all."));
}

// The settings read and checked; the step that failed goes into `outcome`.
bool check_reader_settings(const CommandTarget& target, Outcome& outcome, Settings& settings,
                           std::vector<DoctorFinding>& findings) {
  // On failure `findings` is left as it was, so the link findings gathered before survive.
  if (!read_settings(target, outcome, settings)) return false;
  // check_settings takes a change, so the whole of the settings read is passed as one that sets
  // them all.
  for (const values::SettingsFinding& found : values::check_settings(SettingsChange::all_of(settings)))
    findings.push_back(finding(found.id, values::severity_name(found.severity), found.text));
  return true;
}

// ---- One reader ----------------------------------------------------------------------------

// The relay a link goes through, where the session chose one: late and stray bytes show there.
const ReaderLink* relay_of(const ReaderLink& link) { return link.relayed() ? &link : nullptr; }

// The link's reader object, its requests going to `address` from now on.
CommandTarget at_address(ReaderLink& link, int address) {
  // The address stays in the link's reader object until the next call, so the last call decides
  // where later requests go.
  link.reader().set_address(address);
  return CommandTarget{link.reader()};
}

// For TCP, where the result and its text are all there is to report; a serial port goes through
// note_port_failure, which adds the port's trouble and advice.
void note_open_failure(Diagnosis& diagnosis, int result) {
  diagnosis.failure = failure_of_open(result);
  diagnosis.problems.push_back(open_step(diagnosis.reader) + " failed: " + Quennet_ResultText(result) + " (" +
                               std::to_string(result) + ")");
}

// What the speed search tried: the port as named, the device it led to, the address the
// version requests went to, and each speed with what it gave.
LinkRecord serial_link(const ReaderName& reader, const std::vector<LinkRecord::Attempt>& tried) {
  LinkRecord link;
  link.port = reader.device;
  link.device = serial_device_path(reader.device);
  // The search asks through 255 because the reader's own address is unknown until a reply carries
  // it.
  link.address = kAnyReader;
  link.tried = tried;
  return link;
}

// The port would not open at `at_speed`; `opened_before` when it did at the speeds before.
void note_port_failure(Diagnosis& diagnosis, const ReaderName& at_speed, int result, bool opened_before) {
  const PortTrouble trouble = port_trouble(at_speed, result);
  diagnosis.failure = failure_of_open(result);
  // The trouble's id goes into the record, its text into the problem and its advice into the next
  // steps.
  diagnosis.link.open = LinkRecord::OpenFailure{result, trouble.id};
  std::string problem = open_step(at_speed) + " at " + std::to_string(at_speed.baud) +
                        " Bd failed: " + Quennet_ResultText(result) + " (" + std::to_string(result) + "): " +
                        trouble.text;
  if (opened_before) problem += "; it opened at the speeds before, so it went away or was taken during the search";
  diagnosis.problems.push_back(problem);
  diagnosis.next.push_back(trouble.advice);
}

// Tries each speed until one answers with a whole reply frame; the link stays open at that one.
bool find_speed(Diagnosis& diagnosis, ReaderLink& link, const DoctorLinkOpener& open, Probe& found) {
  // The given speed goes first and is not repeated: 9600 gives 9600, the default, 57600, 38400,
  // 19200. A speed outside the common ones makes a sixth attempt.
  std::vector<int> speeds{diagnosis.reader.baud};
  for (int speed : kCommonSpeeds)
    if (std::find(speeds.begin(), speeds.end(), speed) == speeds.end()) speeds.push_back(speed);
  std::vector<LinkRecord::Attempt> tried;
  // Speeds where bytes came without a whole frame. After the loop, what counts is whether there
  // were any.
  std::vector<int> garbled;
  for (int speed : speeds) {
    ReaderName at_speed = diagnosis.reader;
    at_speed.baud = speed;
    // The port is given up before it is opened again at another speed.
    link.close();
    const int opened = open(link, at_speed);
    if (opened != QUENNET_OK) {
      tried.push_back({speed, "open_failed"});
      // serial_link builds a fresh record, so it must be assigned before note_port_failure writes
      // the open failure into it.
      diagnosis.link = serial_link(diagnosis.reader, tried);
      // The failed attempt is already in `tried`, and a failed opening ends the search, so more
      // than one entry means that the port did open at the speeds before.
      note_port_failure(diagnosis, at_speed, opened, tried.size() > 1);
      return false;
    }
    const Probe probe = version_probe(at_address(link, kAnyReader), relay_of(link));
    // Also true for a late answer, which is why `late` is tested before it in the choice below.
    const bool bytes = probe.result == QUENNET_ERR_REPLY || probe.result == QUENNET_ERR_CHECKSUM || !probe.seen.empty();
    const char* what = probe.result == QUENNET_OK ? "answered"
                       : probe.late                ? "answered_late"
                       : bytes                     ? "bytes_but_no_frame"
                                                   : "silent";
    tried.push_back({speed, what});
    if (probe.answered()) {
      // From here on the reader carries the speed that worked, and advise names it with that
      // speed.
      diagnosis.reader = at_speed;
      diagnosis.link = serial_link(diagnosis.reader, tried);
      // Set after the record was replaced, or it would be lost.
      diagnosis.link.speed = speed;
      found = probe;
      return true;
    }
    if (bytes) garbled.push_back(speed);
  }
  diagnosis.link = serial_link(diagnosis.reader, tried);
  diagnosis.failure = Failure::NoAnswer;
  // One garbled speed outweighs any number of silent ones: bytes at 57600 and silence elsewhere
  // still point to the speed, not to the cable or the power.
  if (!garbled.empty()) {
    diagnosis.problems.push_back("bytes came back but never a whole reply frame: the speed is likely wrong");
    diagnosis.next.push_back("Try the reader's own speed if it is none of those: serial:" + diagnosis.reader.device +
                             "@BAUD.");
  } else {
    diagnosis.problems.push_back("nothing answered at any speed");
    diagnosis.next.push_back("Check that the reader is powered, that the cable goes to this port (quennet ports "
                             "lists them) and that no other program holds the port.");
  }
  return false;
}

bool connect_tcp(Diagnosis& diagnosis, ReaderLink& link, const DoctorLinkOpener& open, Probe& found) {
  const auto start = Clock::now();
  const int opened = open(link, diagnosis.reader);
  const double connect_ms = ms_since(start);
  diagnosis.link.tcp = true;
  // Rounded for the record (12.3456 becomes 12.35), while the refusal test below uses the exact
  // time.
  diagnosis.link.connect_ms = rounded(connect_ms);
  if (opened != QUENNET_OK) {
    note_open_failure(diagnosis, opened);
    // The time alone decides: a failure after 40 ms is recorded as "refused", one after 2000 ms as
    // "no_answer".
    const bool refused = connect_ms < kRefusedWithinMs;
    diagnosis.link.connect = refused ? "refused" : "no_answer";
    diagnosis.next.push_back(
        refused ? "The host refused the connection: it is up, but nothing listens on port " +
                      std::to_string(diagnosis.reader.port) + ". Readers listen on port 100 unless set otherwise."
                : "Nothing answered the connection: the address is wrong, the host is off, or a firewall drops "
                  "it. Read the reader's IP over its serial port: quennet doctor --reader serial:PORT.");
    return false;
  }
  // Address 255 finds the reader whatever its own address is; the address the user gave is tried
  // later.
  found = version_probe(at_address(link, kAnyReader), relay_of(link));
  if (found.answered()) return true;
  // The connection did open, so this is a missing answer and not a failed opening.
  diagnosis.failure = Failure::NoAnswer;
  diagnosis.problems.push_back(std::string("connected, but the version request failed: ") +
                               Quennet_ResultText(found.result) + " (" + std::to_string(found.result) + ")");
  diagnosis.next.push_back("The program on that port may not be a reader, or the reader is busy with another "
                           "client: close the other program and try again.");
  return false;
}

void advise(Diagnosis& diagnosis) {
  // Matches by prefix, so a new finding whose id begins with "late", "stray" or another prefix
  // used below would bring that advice along.
  const auto has = [&](std::string_view prefix) {
    return std::any_of(diagnosis.findings.begin(), diagnosis.findings.end(),
                       [&](const DoctorFinding& item) { return item.id.starts_with(prefix); });
  };
  const std::string name = diagnosis.reader.text();
  if (diagnosis.reader.kind == ReaderName::Kind::Serial && diagnosis.reader.baud != kDefaultBaud)
    diagnosis.next.push_back("The reader answers at " + std::to_string(diagnosis.reader.baud) +
                             " Bd, not at the field tool's 115200 Bd: name it " + name + ".");
  const std::string own = std::to_string(diagnosis.address);
  // The two pieces of address advice exclude each other. If 5 was asked for and the reader answers
  // at 9, this one is given; if 255 was asked for and its own address is 9, the second one is.
  if (has("address_not_answered"))
    diagnosis.next.push_back("Use --addr " + own + " (or 255, which any reader answers): the reader answers at " + own +
                             ", not at " + std::to_string(diagnosis.requested_address) + ".");
  else if (diagnosis.address != kAnyReader && diagnosis.address != diagnosis.requested_address)
    diagnosis.next.push_back("Its own address is " + own + ": --addr " + own +
                             " reaches it alone where several readers share the line.");
  if (has("late"))
    diagnosis.next.push_back("The reader answers, but after the time-out: it is busy or slow; try again when it "
                             "is idle, and see whether another program talks to it.");
  if (has("wrong_checksums") || has("stray") || has("no_reply"))
    diagnosis.next.push_back("The line loses or garbles replies: check the cable and its connectors, and that "
                             "no other device talks on it.");
  // Goes by the settings check's own list of kinds, so a kind added there is covered here without
  // a change.
  const bool settings_wrong = std::any_of(values::settings_finding_kinds().begin(), values::settings_finding_kinds().end(),
                                          [&](const values::FindingKind& kind) { return has(kind.id); });
  if (settings_wrong)
    diagnosis.next.push_back("Correct the settings with quennet --reader " + name +
                             " settings set ... (--strict refuses settings that cannot work).");
  // Must stay last, as it depends on nothing having been added above. A faultless reader at
  // address 9, asked for through 255, gets the address advice instead of this line.
  if (diagnosis.findings.empty() && diagnosis.next.empty())
    diagnosis.next.push_back("Nothing wrong found: Velmora and quennet reach it as " + name + ".");
}

// The reader was found through address 255; the address the user gave (--addr) must reach it
// too. The address the rest of the diagnosis uses: the one given when it answers, else 255.
int check_requested_address(Diagnosis& diagnosis, ReaderLink& link, const ReaderLink* relay) {
  const int requested = diagnosis.requested_address;
  // The reader was found through 255, so there is nothing left to try.
  if (requested == kAnyReader) return kAnyReader;
  const Probe probe = version_probe(at_address(link, requested), relay);
  // A late answer is enough, but it must come from the address asked for: a reply from 9 to a
  // request for 5 is a finding, and its text names both.
  if (probe.answered() && probe.address == requested) return requested;
  std::string text = "Address " + std::to_string(requested) + " got no answer; the reader answers at address " +
                     std::to_string(diagnosis.address);
  if (probe.answered()) text += " (a reply to it came from address " + std::to_string(probe.address) + ")";
  diagnosis.findings.push_back(finding("address_not_answered", "error", text + "."));
  // Going back to 255 lets the measurement and the settings check still run.
  return kAnyReader;
}

}  // namespace

Diagnosis diagnose_reader(const DoctorLinkOpener& open, const ReaderName& reader, int address, int exchanges) {
  Diagnosis diagnosis;
  diagnosis.reader = reader;
  diagnosis.requested_address = address;
  ReaderLink link;
  Probe first;
  const bool reached = reader.kind == ReaderName::Kind::Serial ? find_speed(diagnosis, link, open, first)
                                                               : connect_tcp(diagnosis, link, open, first);
  // The search or the connection has already filled in failure, problems and next; the address
  // stays -1.
  if (!reached) return diagnosis;
  diagnosis.found = true;
  // The request went to 255, so the reader's own address comes from its reply.
  diagnosis.address = first.address;
  diagnosis.firmware = first.firmware;
  const ReaderLink* relay = relay_of(link);
  // The check runs first and leaves the link's reader at the address it tried; the outer
  // at_address then sets the one it returned, which is 255 if the requested one failed.
  const CommandTarget target = at_address(link, check_requested_address(diagnosis, link, relay));
  diagnosis.exchanges = measure(target, relay, exchanges);
  add_link_findings(diagnosis.exchanges, diagnosis.findings);
  Outcome outcome;
  diagnosis.settings_read = check_reader_settings(target, outcome, diagnosis.settings, diagnosis.findings);
  if (!diagnosis.settings_read)
    diagnosis.problems.push_back("the settings could not be read: " + outcome.step + " failed: " +
                                 Quennet_ResultText(outcome.result));
  // A single warning is enough, and so is a failed settings read: past the search, that is the one
  // problem that can be added.
  if (!diagnosis.findings.empty() || !diagnosis.problems.empty()) diagnosis.failure = Failure::WithFindings;
  advise(diagnosis);
  return diagnosis;
}

int doctor_exchanges(const CommandArgs& args) {
  // The range is checked before the cast, so no value is lost and measure gets at least one
  // exchange.
  return static_cast<int>(parse_number(args.exchanges, 1, kMaxExchanges, "--exchanges"));
}

Runner prepare_doctor(const CommandArgs& args) {
  // Parsed before the runner exists, so a bad --exchanges is refused before any request goes out.
  // The runner captures the number and does not depend on `args` later.
  const int exchanges = doctor_exchanges(args);
  return [exchanges](const CommandTarget& target, const SettingsChange&) {
    Outcome outcome;
    // This first request is not part of the figures: 20 exchanges make 21 version requests.
    // Without a relay, a late reply counts as none.
    const Probe first = version_probe(target, nullptr);
    if (!outcome.step_ok(first.result, "version request")) return outcome;
    const ExchangeFigures figures = measure(target, nullptr, exchanges);
    std::vector<DoctorFinding> findings;
    add_link_findings(figures, findings);
    Settings settings;
    // When the settings cannot be read, the outcome names the failed step and the figures and
    // findings are dropped.
    if (!check_reader_settings(target, outcome, settings, findings)) return outcome;
    outcome.readings = fleet_doctor_readings(first.address, first.firmware, figures, findings);
    // Kept apart from the step results: a run in which each step succeeded can still have
    // findings.
    outcome.has_findings = !findings.empty();
    return outcome;
  };
}

}  // namespace quennet::cli
