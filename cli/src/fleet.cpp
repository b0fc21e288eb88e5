// The fleet's worker pool and its output; see fleet.h.
#include "fleet.h"

#include "platform.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace quennet::cli {
namespace {

class Progress {
 public:
  Progress(std::size_t total, const FleetOptions& options) : total_(total), options_(options) {}

  // Prints one reader's report under the lock, the progress line kept below it.
  void report(const ReaderReport& report) {
    const std::lock_guard lock(mutex_);
    ++done_;
    if (report.failure == Failure::None) {
      ++ok_;
    } else {
      ++failures_[failure_name(report.failure)];
    }
    erase_line();
    const std::string line = options_.json ? report_json(report).dump() : report_text_line(report);
    std::fputs((line + "\n").c_str(), stdout);
    draw_line();
    std::fflush(stdout);
  }

  void summary() {
    const std::lock_guard lock(mutex_);
    erase_line();
    const std::size_t failed = total_ - ok_;
    if (options_.json) {
      Json summary{{"readers", total_}, {"ok", ok_}, {"failed", failed}};
      for (const auto& [name, count] : failures_) summary[name] = count;
      std::fputs((Json{{"summary", summary}}.dump() + "\n").c_str(), stdout);
    } else {
      std::string line = "summary: " + std::to_string(total_) + " readers, " + std::to_string(ok_) + " ok, " +
                         std::to_string(failed) + " failed";
      for (const auto& [name, count] : failures_) line += ", " + std::to_string(count) + " " + name;
      std::fputs((line + "\n").c_str(), stdout);
    }
    std::fflush(stdout);
  }

  bool all_ok() const { return ok_ == total_; }

  // The terminal changed its width: the line again, cut to the new one.
  void redraw() {
    const std::lock_guard lock(mutex_);
    erase_line();
    draw_line();
    std::fflush(stdout);
  }

 private:
  void erase_line() {
    if (options_.progress) std::fputs("\r\033[K", stdout);
  }
  // The line stays within one row, one column short of the width: a line that fills the last
  // column or wraps would leave a fragment that "\r\033[K" cannot reach.
  void draw_line() {
    if (!options_.progress || done_ == total_) return;
    std::string line = "[" + std::to_string(done_) + "/" + std::to_string(total_) + "] " + std::to_string(ok_) +
                       " ok, " + std::to_string(done_ - ok_) + " failed";
    const int columns = platform::terminal_columns();
    if (columns > 0) line.resize(std::min(line.size(), static_cast<std::size_t>(columns - 1)));
    std::fputs(line.c_str(), stdout);
  }

  std::mutex mutex_;
  std::size_t total_;
  const FleetOptions& options_;
  std::size_t done_ = 0;
  std::size_t ok_ = 0;
  std::map<std::string, std::size_t> failures_;
};

}  // namespace

int run_fleet(const std::vector<ReaderJob>& jobs, const CommandSpec& command, const Runner& runner,
              const FleetOptions& options) {
  Progress progress(jobs.size(), options);
  // Started before the workers, so that they inherit its signal mask.
  std::unique_ptr<platform::ResizeWatch> resize_watch;
  if (options.progress) resize_watch = std::make_unique<platform::ResizeWatch>([&progress] { progress.redraw(); });
  std::atomic<std::size_t> next{0};
  const auto work = [&] {
    for (std::size_t at = next++; at < jobs.size(); at = next++) {
      ReaderReport report;
      try {
        report = run_on_reader(jobs[at], options.mode, command, runner);
      } catch (const std::exception& error) {
        // Out of threads or memory for this reader: the others still report.
        report.name = jobs[at].name;
        report.reader = jobs[at].reader.text();
        report.addr = jobs[at].addr;
        report.command = std::string(command.path);
        report.failure = Failure::Internal;
        report.step = error.what();
      }
      progress.report(report);
    }
  };
  const std::size_t workers = std::min<std::size_t>(static_cast<std::size_t>(std::max(options.jobs, 1)), jobs.size());
  std::vector<std::thread> pool;
  pool.reserve(workers);
  for (std::size_t at = 0; at < workers; ++at) pool.emplace_back(work);
  for (std::thread& worker : pool) worker.join();
  resize_watch.reset();
  progress.summary();
  return progress.all_ok() ? exit_status::kOk : exit_status::kSomeReadersFailed;
}

}  // namespace quennet::cli
