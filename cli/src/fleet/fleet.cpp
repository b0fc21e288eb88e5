// The fleet's worker pool and its output; see fleet.h.
#include "fleet/fleet.h"

#include "platform/platform.h"
#include "render/fleet_render.h"
#include "render/report_render.h"
#include "render/shown_text.h"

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

// Counts the readers and prints each one's report as it comes, the progress line kept below.
class Progress {
 public:
  Progress(std::size_t total, const FleetOptions& options, bool counts_findings) : options_(options) {
    counts_.total = total;
    counts_.counts_findings = counts_findings;
  }

  // Prints one reader's report under the lock, the progress line kept below it; flushed at
  // once unless a plan, which reports every reader in one go, leaves that to the summary.
  void report(const ReaderReport& report, bool flush = true) {
    const std::lock_guard lock(mutex_);
    ++counts_.done;
    // A dry run's findings are those of its stand-in replies: nothing to count.
    if (report.failure == Failure::None && counts_.counts_findings && report.outcome.has_findings && !report.dry_run) {
      ++counts_.with_findings;
    } else if (report.failure == Failure::None) {
      ++counts_.ok;
    } else {
      ++counts_.failures[failure_name(report.failure)];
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
    std::fputs((fleet_summary(counts_, options_.json) + "\n").c_str(), stdout);
    std::fflush(stdout);
  }

  // A reader failed; else a reader has findings (doctor); else none.
  Failure verdict() const {
    if (counts_.ok + counts_.with_findings < counts_.total) return Failure::SomeReadersFailed;
    return counts_.with_findings > 0 ? Failure::WithFindings : Failure::None;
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
    if (!options_.progress || counts_.done == counts_.total) return;
    std::fputs(fleet_progress_line(counts_, platform::terminal_columns()).c_str(), stdout);
  }

  std::mutex mutex_;
  const FleetOptions& options_;
  FleetCounts counts_;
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
               const Session& session, Progress& progress) {
  for (const ReaderJob& job : jobs) progress.report(session.planned(job, command, plan), false);
}

// Otherwise a dry run plans each distinct set of frames once through the stand-in relay (the
// library's exchanges pause before each send, so planning costs time even with nothing sent),
// then reports every reader from its plan, in inventory order.
void plan_fleet(const std::vector<ReaderJob>& jobs, const CommandSpec& command, const Runner& runner,
                const Session& session, const FleetOptions& options, Progress& progress) {
  if (options.plan) return plan_each(jobs, command, options.plan, session, progress);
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
             [&](std::size_t plan) { plans[plan] = session.run_guarded(jobs[first_job[plan]], command, runner); });
  for (std::size_t at = 0; at < jobs.size(); ++at) {
    ReaderReport report = plans[plan_of_job[at]];
    report.name = jobs[at].name;
    report.reader = jobs[at].reader.text();
    progress.report(report);
  }
}

}  // namespace

int run_fleet(const std::vector<ReaderJob>& jobs, const CommandSpec& command, const Runner& runner,
              const Session& session, const FleetOptions& options) {
  Progress progress(jobs.size(), options, command.path == kDoctor);
  // Started before the workers, so that they inherit its signal mask.
  std::unique_ptr<platform::ResizeWatch> resize_watch;
  if (options.progress) resize_watch = std::make_unique<platform::ResizeWatch>([&progress] { progress.redraw(); });
  if (session.dry_run()) {
    plan_fleet(jobs, command, runner, session, options, progress);
  } else {
    on_workers(jobs.size(), static_cast<std::size_t>(options.jobs),
               [&](std::size_t at) { progress.report(session.run_guarded(jobs[at], command, runner)); });
  }
  resize_watch.reset();
  progress.summary();
  return exit_status_of(progress.verdict());
}

}  // namespace quennet::cli
