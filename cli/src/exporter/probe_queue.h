// Where probes wait for a reader and a worker. A fixed pool of workers runs them (the library
// blocks its caller for each exchange, so a probe in flight holds a thread), at most one per
// reader link at a time: a scrape storm on one reader queues behind its first probe instead of
// opening many links to it, and never takes more than one worker from the other readers.
// Probes of one link run in the order they came. A probe whose deadline passes while it waits
// is dropped without contacting the reader.
#pragma once

#include "probe.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace quennet::cli::exporter {

class ProbeQueue {
 public:
  using Work = std::function<ProbeResult()>;

  explicit ProbeQueue(std::size_t workers);
  // Drops the probes still waiting and joins the workers (each ends its probe first).
  ~ProbeQueue();
  ProbeQueue(const ProbeQueue&) = delete;
  ProbeQueue& operator=(const ProbeQueue&) = delete;

  // Runs `work` once the link `link_key` is free and a worker is; waits for its result until
  // `deadline`. Empty when the deadline came first, or stop() was called: the probe then is
  // dropped if it has not started, or ends on its own (it sees the same deadline) while the
  // link stays taken.
  std::optional<ProbeResult> run(const std::string& link_key, Clock::time_point deadline, Work work);

  // Takes no more probes, drops those waiting and wakes every caller of run(), which returns
  // empty; probes under way end on their own. So a server stops without waiting out deadlines.
  void stop();
  bool stopped() const;

  std::size_t running() const;
  std::size_t waiting() const;

 private:
  struct Outcome;
  struct Task {
    std::string link_key;
    Clock::time_point deadline;
    Work work;
    std::shared_ptr<Outcome> outcome;
  };

  void work_loop();
  // The first waiting task whose link is free; the lock is held.
  std::deque<Task>::iterator next_runnable();

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Task> waiting_;
  std::set<Outcome*> awaited_;  // the outcomes callers of run() wait for
  std::set<std::string> busy_links_;
  std::size_t running_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace quennet::cli::exporter
