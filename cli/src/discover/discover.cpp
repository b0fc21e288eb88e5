/*
 * Runs a scan with a pool of threads and prints what it finds in address order. Options and ranges
 * are parsed before the first thread starts, so a usage error contacts nothing. Workers draw
 * indexes from one atomic counter, probe without a lock, and hand each result to the shared Scan,
 * whose mutex covers both its state and the output. The header goes out before the workers start;
 * the summary and exit status are taken after they have all been joined.
 */
#include "discover.h"

#include "address_ranges.h"
#include "probe.h"

#include "failure/failure_table.h"
#include "input/reader_name.h"
#include "input/typed_text.h"
#include "platform/platform.h"
#include "render/json.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>

namespace quennet::cli::discover {
namespace {

constexpr int kDefaultJobs = 64;
constexpr int kMostJobs = 1024;
// The progress line is drawn again at most this often; a scan of refusing addresses finishes
// thousands a second.
constexpr auto kRedrawEvery = std::chrono::milliseconds(100);

// The limits and defaults are written out by hand here, so a change to the constants needs the
// same change in this text.
constexpr const char* kFooter =
    "Every address of the ranges (A.B.C.D/N or A.B.C.D; a block of /30 or wider without its\n"
    "first and last address) is contacted on the reader port, and only those. Each that accepts\n"
    "is asked for its version; a reader that answers, for its MAC. Standard output gets an\n"
    "inventory for `quennet fleet --inventory`, one line per reader in address order, its name\n"
    "made from its address and a comment above it with its firmware and MAC (a comment, not a\n"
    "column: `fleet ... settings set` over the file must not write every reader's MAC again):\n\n"
    "  name,reader,addr\n"
    "  # firmware 1.2, mac 02514E000A01\n"
    "  reader-192-0-2-10,tcp:192.0.2.10,255\n\n"
    "--json: one JSON object per reader instead. An address that refuses costs nothing; one that\n"
    "accepts and stays silent, one time-out (2 s), and is not listed. A progress line when\n"
    "standard output is a terminal; a summary on standard error. More than 65536 addresses (a\n"
    "/16) need --force.\n\n"
    "The shared options apply: --addr A, the reader address asked (255 unless given), and --json.\n\n"
    "Exit status: 0 one or more readers found, 1 none, 2 usage (nothing was contacted).\n\n"
    "Examples:\n"
    "  quennet discover 192.0.2.0/24 > readers.csv\n"
    "  quennet discover 192.0.2.0/25 198.51.100.7 --port 4001 --jobs 128 --json";

// "reader-192-0-2-10": a name that stays one word in a shell, Ansible and Prometheus.
std::string name_of(const std::string& ip) {
  std::string name = "reader-" + ip;
  std::replace(name.begin(), name.end(), '.', '-');
  return name;
}

std::string reader_text(const std::string& ip, int port) {
  return "tcp:" + ip + (port == kDefaultTcpPort ? "" : ":" + std::to_string(port));
}

std::string firmware_text(const Probe& probe) {
  return std::to_string(probe.firmware_major) + "." + std::to_string(probe.firmware_minor);
}

std::string counted(std::size_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

struct ScanSettings {
  int port = kDefaultTcpPort;
  int addr = kDefaultReaderAddr;
  int jobs = kDefaultJobs;
  bool json = false;
  bool progress = false;
};

// Takes each address's answer as a worker finishes it, and prints the readers in address
// order: a reader's line goes out once every address before it has been answered.
class Scan {
 public:
  Scan(const std::vector<Address>& addresses, const ScanSettings& settings)
      : addresses_(addresses), settings_(settings), done_(addresses.size(), 0) {}

  void begin() {
    // Flushed at once, so the header is out even when the first answers take a while. JSON output
    // has no header.
    if (!settings_.json) std::cout << "name,reader,addr\n" << std::flush;
  }

  // `at` is the index into the address list, and each index must be handed in exactly once. The
  // lock is held through the printing, so lines from different workers do not mix.
  void take(std::size_t at, Probe probe) {
    const std::lock_guard lock(mutex_);
    ++counts_[static_cast<std::size_t>(probe.answer)];
    ++finished_;
    // Only these two answers have something to print. The others leave just their count and their
    // done mark, so the map holds no entry for them.
    if (probe.answer == Answer::Reader || probe.answer == Answer::NotReader) found_.emplace(at, std::move(probe));
    done_[at] = 1;
    bool printed = false;
    // Moves over the unbroken run of finished addresses. If index 2 finishes first it waits in
    // found_; 0 then prints alone, and 1 brings out both 1 and 2.
    for (; next_ < done_.size() && done_[next_] != 0; ++next_) {
      const auto found = found_.find(next_);
      if (found == found_.end()) continue;
      // The progress line has no line break, so it is erased once, before the first result would
      // be written onto it.
      if (!printed) erase_progress();
      printed = true;
      print(address_text(addresses_[next_]), found->second);
      found_.erase(found);
    }
    const auto now = std::chrono::steady_clock::now();
    // Printing has erased the progress line, so it is drawn again whatever the time. The last
    // answer also gets here, to erase the line for good.
    if (printed || now - drawn_ >= kRedrawEvery || finished_ == done_.size()) {
      if (!printed) erase_progress();
      draw_progress();
      std::cout.flush();
      drawn_ = now;
    }
  }

  // Takes no lock: it is called from take(), which already holds the mutex, and after the workers
  // are joined. Locking here would deadlock the first case.
  std::size_t readers() const { return counts_[static_cast<std::size_t>(Answer::Reader)]; }

  void summary() const {
    const auto count = [this](Answer answer) { return counts_[static_cast<std::size_t>(answer)]; };
    std::cerr << "quennet: discover: " << counted(addresses_.size(), "address", "addresses") << ": "
              << counted(count(Answer::Reader), "reader", "readers") << ", " << count(Answer::Silent)
              << " accepted and did not answer, " << count(Answer::NotReader) << " answered not as a reader, "
              << count(Answer::Unreachable) << " refused or unreachable\n";
  }

 private:
  void print(const std::string& ip, const Probe& probe) {
    const std::string where = ip + ":" + std::to_string(settings_.port);
    // This goes to standard error alone, so the inventory lists readers only.
    if (probe.answer == Answer::NotReader) {
      std::cerr << "quennet: " << where << " accepted and answered, not as a reader (" << probe.failure << ")\n";
      return;
    }
    const std::string mac = probe.mac ? hex_text(probe.mac->data(), probe.mac->size()) : "";
    // A reader without a MAC is still listed; the reason goes to standard error.
    if (!probe.mac)
      std::cerr << "quennet: " << where << " answered its version, not the MAC read (" << probe.failure << ")\n";
    if (settings_.json) {
      Json line;
      line["name"] = name_of(ip);
      line["reader"] = reader_text(ip, settings_.port);
      line["addr"] = settings_.addr;
      line["firmware"] = firmware_text(probe);
      line["mac"] = probe.mac ? Json(mac) : Json();
      std::cout << json_text(line) << '\n';
    } else {
      std::cout << "# firmware " << firmware_text(probe) << ", mac " << (probe.mac ? mac : "not read") << '\n'
                << name_of(ip) << ',' << reader_text(ip, settings_.port) << ',' << settings_.addr << '\n';
    }
  }

  void erase_progress() {
    // Back to the first column, then clear to the end of the row.
    if (settings_.progress) std::cout << "\r\033[K";
  }
  // Within one row, one column short of the width, as the fleet's line.
  void draw_progress() {
    if (!settings_.progress || finished_ == done_.size()) return;
    std::string line = "[" + std::to_string(finished_) + "/" + std::to_string(done_.size()) +
                       "] readers: " + std::to_string(readers());
    const int columns = platform::terminal_columns();
    // With 80 columns at most 79 characters stay. A line that wrapped could not be erased, since
    // the carriage return reaches only its last row. A width of 0 or less leaves it uncut.
    if (columns > 0) line.resize(std::min(line.size(), static_cast<std::size_t>(columns - 1)));
    std::cout << line;
  }

  // Both are references: the list and the settings must outlive the scan.
  const std::vector<Address>& addresses_;
  const ScanSettings& settings_;
  std::mutex mutex_;
  std::vector<char> done_;
  // Every index below this one has been printed or had nothing to print.
  std::size_t next_ = 0;
  std::size_t finished_ = 0;
  // Results waiting for an earlier address to finish, keyed by index.
  std::map<std::size_t, Probe> found_;
  // Indexed by the value of Answer, so a new answer needs a larger array.
  std::size_t counts_[4] = {};
  std::chrono::steady_clock::time_point drawn_{};
};

}  // namespace

DiscoverCommand::DiscoverCommand(CLI::App& parent) {
  app_ = parent.add_subcommand("discover", "Find the readers on a network and print them as an inventory");
  app_->fallthrough();
  app_->footer(kFooter);
  // Set before the options are declared, because capture_default_str takes the help text's default
  // from the variable's current value.
  jobs_ = std::to_string(kDefaultJobs);
  port_ = std::to_string(kDefaultTcpPort);
  // The options are declared only once parsing reaches this subcommand. They bind to members and
  // the callback holds `this`, so the object must stay in place until parsing ends.
  app_->preparse_callback([this](std::size_t) {
    app_->set_help_flag("-h,--help", "Print this help message and exit");
    app_->add_option("CIDR", ranges_, "the addresses: A.B.C.D/N blocks or single A.B.C.D")->required()->type_name("");
    app_->add_option("--port", port_, "the TCP port contacted on every address")->type_name("P")->capture_default_str();
    app_->add_option("--jobs", jobs_, "addresses at a time, 1.." + std::to_string(kMostJobs))
        ->type_name("N")
        ->capture_default_str();
    app_->add_flag("--force", force_, "contact more than 65536 addresses (a /16)");
  });
}

bool DiscoverCommand::chosen() const { return app_->parsed(); }

int DiscoverCommand::run(const SharedOptions& shared) const {
  if (shared.reader_options) throw UsageError("discover: takes no --reader, --trace or --dry-run");
  ScanSettings settings;
  settings.port = static_cast<int>(parse_number(port_, 1, 65535, "--port"));
  settings.jobs = static_cast<int>(parse_number(jobs_, 1, kMostJobs, "--jobs"));
  settings.addr = static_cast<int>(parse_number(shared.addr, 0, 255, "--addr"));
  settings.json = shared.json;
  settings.progress = platform::stdout_is_terminal();
  std::vector<AddressBlock> blocks;
  for (const std::string& range : ranges_) blocks.push_back(parse_block(range));
  const std::vector<Address> addresses = addresses_of(blocks, force_);

  // Each worker can hold a connection open, up to 1024 at once with the highest --jobs.
  platform::raise_descriptor_limit();
  Scan scan(addresses, settings);
  scan.begin();
  std::atomic<std::size_t> next{0};
  const auto work = [&] {
    // The atomic increment gives each index to one worker. Each worker stops on drawing an index
    // past the end.
    for (std::size_t at = next++; at < addresses.size(); at = next++)
      scan.take(at, probe_address(address_text(addresses[at]), settings.port, settings.addr));
  };
  std::vector<std::thread> pool;
  // Three addresses start three threads, whatever --jobs says.
  const std::size_t workers = std::min(addresses.size(), static_cast<std::size_t>(settings.jobs));
  pool.reserve(workers);
  for (std::size_t at = 0; at < workers; ++at) {
    try {
      pool.emplace_back(work);
    } catch (const std::system_error&) {
      // Out of threads: the workers already started take every address all the same.
      if (pool.empty()) throw;
      break;
    }
  }
  // The workers use this function's locals by reference, so they must end before it returns.
  // Joining also makes the unlocked reads of the counts below valid.
  for (std::thread& worker : pool) worker.join();
  scan.summary();
  // Hosts that answered, but not as a reader, do not count as found.
  return exit_status_of(scan.readers() > 0 ? Failure::None : Failure::NoReaderFound);
}

}  // namespace quennet::cli::discover
