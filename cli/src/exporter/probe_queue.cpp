// The probes' queue; see probe_queue.h.
#include "probe_queue.h"

namespace quennet::cli::exporter {

// Runs probes on a fixed set of worker threads, one at a time per link. run() queues a task and
// sleeps on its Outcome, which caller and task share; a worker picks the first task whose link is
// free, works without the queue's lock, stores the result and wakes the caller. The queue's mutex
// guards the lists, the busy links and the counters, while each Outcome has its own mutex for the
// hand-over.
struct ProbeQueue::Outcome {
  std::mutex mutex;
  std::condition_variable done;
  std::optional<ProbeResult> result;
  bool abandoned = false;  // the queue stopped
};

ProbeQueue::ProbeQueue(std::size_t workers) {
  workers_.reserve(workers);
  for (std::size_t at = 0; at < workers; ++at) workers_.emplace_back([this] { work_loop(); });
}

ProbeQueue::~ProbeQueue() {
  stop();
  for (std::thread& worker : workers_) worker.join();
}

void ProbeQueue::stop() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
    waiting_.clear();
    // The raw pointers are valid here: run() removes its own under mutex_ before letting go of the
    // Outcome. This is the one place that holds both locks, queue first; taking them the other way
    // round elsewhere could deadlock.
    for (Outcome* outcome : awaited_) {
      const std::lock_guard abandon(outcome->mutex);
      outcome->abandoned = true;
      outcome->done.notify_all();
    }
  }
  wake_.notify_all();
}

bool ProbeQueue::stopped() const {
  const std::lock_guard lock(mutex_);
  return stopping_;
}

std::size_t ProbeQueue::running() const {
  const std::lock_guard lock(mutex_);
  return running_;
}

std::size_t ProbeQueue::waiting() const {
  const std::lock_guard lock(mutex_);
  return waiting_.size();
}

std::optional<ProbeResult> ProbeQueue::run(const std::string& link_key, Clock::time_point deadline, Work work) {
  auto outcome = std::make_shared<Outcome>();
  {
    const std::lock_guard lock(mutex_);
    if (stopping_) return std::nullopt;
    waiting_.push_back({link_key, deadline, std::move(work), outcome});
    awaited_.insert(outcome.get());
  }
  wake_.notify_all();
  std::optional<ProbeResult> result;
  {
    std::unique_lock lock(outcome->mutex);
    // Tests the state before sleeping, so a result or a stop that came before this wait is not
    // missed.
    outcome->done.wait_until(lock, deadline, [&] { return outcome->result.has_value() || outcome->abandoned; });
    result = std::move(outcome->result);
  }
  // A worker may still finish after the caller has left at its deadline; the task's own share
  // keeps the Outcome alive for that late write.
  const std::lock_guard lock(mutex_);
  awaited_.erase(outcome.get());
  return result;
}

std::deque<ProbeQueue::Task>::iterator ProbeQueue::next_runnable() {
  const Clock::time_point now = Clock::now();
  for (auto task = waiting_.begin(); task != waiting_.end();) {
    // Nobody waits for it any more: the reader is not contacted.
    if (task->deadline <= now) {
      task = waiting_.erase(task);
      continue;
    }
    // Skips tasks on a busy link without reordering them: with A, A, B waiting and A busy, B runs
    // and both A tasks keep their turn.
    if (busy_links_.count(task->link_key) == 0) return task;
    ++task;
  }
  return waiting_.end();
}

void ProbeQueue::work_loop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    std::deque<Task>::iterator found;
    // The iterator stays good because the lock is held from this test until the erase below.
    wake_.wait(lock, [&] { return stopping_ || (found = next_runnable()) != waiting_.end(); });
    if (stopping_) return;
    Task task = std::move(*found);
    waiting_.erase(found);
    // Marked busy before the lock is released, so no other worker can start on the same link.
    busy_links_.insert(task.link_key);
    ++running_;
    lock.unlock();

    ProbeResult result = task.work();
    {
      const std::lock_guard done(task.outcome->mutex);
      task.outcome->result = std::move(result);
    }
    task.outcome->done.notify_all();

    lock.lock();
    busy_links_.erase(task.link_key);
    --running_;
    // The link's next probe may run now, on any worker.
    wake_.notify_all();
  }
}

}  // namespace quennet::cli::exporter
