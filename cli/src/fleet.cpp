// The fleet's worker pool and its output; see fleet.h.
#include "fleet.h"

#include "doctor.h"
#include "platform.h"
#include "shown_text.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <optional>
#include <cstdio>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace quennet::cli {
namespace {

// Counts the readers as ok, failed (by class) and, for doctor, with findings: a reader that
// answered and has something wrong with it is not "ok".
class Progress {
 public:
  Progress(std::size_t total, const FleetOptions& options, bool counts_findings)
      : total_(total), options_(options), counts_findings_(counts_findings) {}

  // Prints one reader's report under the lock, the progress line kept below it; flushed at
  // once unless a plan, which reports every reader in one go, leaves that to the summary.
  void report(const ReaderReport& report, bool flush = true) {
    const std::lock_guard lock(mutex_);
    ++done_;
    // A dry run's findings are those of its stand-in replies: nothing to count.
    if (report.failure == Failure::None && counts_findings_ && report.outcome.has_findings && !report.dry_run) {
      ++with_findings_;
    } else if (report.failure == Failure::None) {
      ++ok_;
    } else {
      ++failures_[failure_name(report.failure)];
    }
    erase_line();
    // The name on its own first: a line end in it must not start a line of its own.
    std::fputs(shown_text(check_findings_text(report, shown_text(report.name) + ": "), true).c_str(), stderr);
    const std::string line = options_.json ? json_text(report_json(report)) : shown_text(report_text_line(report));
    std::fputs((line + "\n").c_str(), stdout);
    draw_line();
    if (flush) std::fflush(stdout);
  }

  void summary() {
    const std::lock_guard lock(mutex_);
    erase_line();
    const std::size_t failed = total_ - ok_ - with_findings_;
    if (options_.json) {
      Json summary{{"readers", total_}, {"ok", ok_}};
      if (counts_findings_) summary["with_findings"] = with_findings_;
      summary["failed"] = failed;
      for (const auto& [name, count] : failures_) summary[name] = count;
      std::fputs((json_text(Json{{"summary", summary}}) + "\n").c_str(), stdout);
    } else {
      std::string line = "summary: " + std::to_string(total_) + " readers, " + std::to_string(ok_) + " ok, " +
                         (counts_findings_ ? std::to_string(with_findings_) + " with findings, " : "") +
                         std::to_string(failed) + " failed";
      for (const auto& [name, count] : failures_) line += ", " + std::to_string(count) + " " + name;
      std::fputs((line + "\n").c_str(), stdout);
    }
    std::fflush(stdout);
  }

  // 1 when a reader failed; else 7 when a reader has findings (doctor); else 0.
  int exit_status() const {
    if (ok_ + with_findings_ < total_) return exit_status::kSomeReadersFailed;
    return with_findings_ > 0 ? exit_status::kFoundWithFindings : exit_status::kOk;
  }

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
                       " ok, " + (counts_findings_ ? std::to_string(with_findings_) + " with findings, " : "") +
                       std::to_string(done_ - ok_ - with_findings_) + " failed";
    const int columns = platform::terminal_columns();
    if (columns > 0) line.resize(std::min(line.size(), static_cast<std::size_t>(columns - 1)));
    std::fputs(line.c_str(), stdout);
  }

  std::mutex mutex_;
  std::size_t total_;
  const FleetOptions& options_;
  std::size_t done_ = 0;
  bool counts_findings_;
  std::size_t ok_ = 0;
  std::size_t with_findings_ = 0;
  std::map<std::string, std::size_t> failures_;
};

// Runs `task(0 .. count-1)` on min(workers, count) threads, each taking the next index.
template <typename Task>
void on_workers(std::size_t count, std::size_t workers, Task&& task) {
  std::atomic<std::size_t> next{0};
  const auto work = [&] {
    for (std::size_t at = next++; at < count; at = next++) task(at);
  };
  workers = std::min(std::max<std::size_t>(workers, 1), count);
  std::vector<std::thread> pool;
  pool.reserve(workers);
  for (std::size_t at = 0; at < workers; ++at) pool.emplace_back(work);
  for (std::thread& worker : pool) worker.join();
}

ReaderReport run_guarded(const ReaderJob& job, LinkMode mode, const CommandSpec& command, const Runner& runner) {
  try {
    return run_on_reader(job, mode, command, runner);
  } catch (const std::exception& error) {
    // Out of threads or memory for this reader: the others still report.
    ReaderReport report;
    report.name = job.name;
    report.reader = job.reader.text();
    report.addr = job.addr;
    report.command = std::string(command.path);
    report.failure = Failure::Internal;
    report.step = error.what();
    return report;
  }
}

// What a dry run's frames depend on: the address and the reader's own settings values, each
// field's JSON text or nothing. The reader's name and link do not change a frame.
std::string plan_key(const ReaderJob& job) {
  std::string key(1, static_cast<char>(job.addr));
  Settings settings;
  job.per_reader.apply_to(settings);
  const std::vector<std::string_view> given = job.per_reader.given();
  for (const SettingsField& field : settings_fields()) {
    const bool has = std::find(given.begin(), given.end(), field.name) != given.end();
    key += has ? json_text(settings_field_json(field, settings)) : std::string();
    key += '\n';
  }
  return key;
}

// A dry run of a command with a planner: each reader's frames composed in turn, no link.
void plan_each(const std::vector<ReaderJob>& jobs, const CommandSpec& command, const Planner& plan,
               Progress& progress) {
  for (const ReaderJob& job : jobs) {
    ReaderReport report;
    report.name = job.name;
    report.reader = job.reader.text();
    report.addr = job.addr;
    report.command = std::string(command.path);
    report.dry_run = true;
    report.warnings = job.warnings;
    report.dry_frames = plan(job.addr, job.per_reader);
    progress.report(report, false);
  }
}

// Otherwise a dry run plans each distinct set of frames once through the stand-in relay (the
// library's exchanges pause before each send, so planning costs time even with nothing sent),
// then reports every reader from its plan, in inventory order.
void plan_fleet(const std::vector<ReaderJob>& jobs, const CommandSpec& command, const Runner& runner,
                const FleetOptions& options, Progress& progress) {
  if (options.plan) return plan_each(jobs, command, options.plan, progress);
  std::map<std::string, std::size_t> plan_of_key;
  std::vector<std::size_t> plan_of_job(jobs.size());
  std::vector<std::size_t> first_job;
  for (std::size_t at = 0; at < jobs.size(); ++at) {
    const auto [found, added] = plan_of_key.try_emplace(plan_key(jobs[at]), first_job.size());
    if (added) first_job.push_back(at);
    plan_of_job[at] = found->second;
  }
  std::vector<ReaderReport> plans(first_job.size());
  on_workers(plans.size(), static_cast<std::size_t>(options.jobs),
             [&](std::size_t plan) { plans[plan] = run_guarded(jobs[first_job[plan]], options.mode, command, runner); });
  for (std::size_t at = 0; at < jobs.size(); ++at) {
    ReaderReport report = plans[plan_of_job[at]];
    report.name = jobs[at].name;
    report.reader = jobs[at].reader.text();
    progress.report(report);
  }
}

}  // namespace

int run_fleet(const std::vector<ReaderJob>& jobs, const CommandSpec& command, const Runner& runner,
              const FleetOptions& options) {
  Progress progress(jobs.size(), options, command.path == kDoctor);
  // Started before the workers, so that they inherit its signal mask.
  std::unique_ptr<platform::ResizeWatch> resize_watch;
  if (options.progress) resize_watch = std::make_unique<platform::ResizeWatch>([&progress] { progress.redraw(); });
  if (options.mode == LinkMode::DryRun) {
    plan_fleet(jobs, command, runner, options, progress);
  } else {
    on_workers(jobs.size(), static_cast<std::size_t>(options.jobs), [&](std::size_t at) {
      progress.report(run_guarded(jobs[at], options.mode, command, runner));
    });
  }
  resize_watch.reset();
  progress.summary();
  return progress.exit_status();
}

}  // namespace quennet::cli
