/*
 * Runs one job at a time on a standing worker thread: start hands it over, and wait blocks until
 * it ends and rethrows its failure. The mutex guards the job, both flags and the failure; one
 * condition variable signals both directions, so each waiter tests its own predicate.
 */
#include "sync/batch_pipeline.h"

#include <stdexcept>
#include <utility>

namespace orvane {

// thread_ is declared last, so the members work() uses are already built.
PrepareAhead::PrepareAhead() : thread_([this] { work(); }) {}

PrepareAhead::~PrepareAhead() {
  {
    std::unique_lock lock(mutex_);
    wait_until_idle(lock);
    quit_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void PrepareAhead::start(std::function<void()> job) {
  {
    std::lock_guard lock(mutex_);
    if (busy_) throw std::logic_error("PrepareAhead: a job is still running");
    job_ = std::move(job);
    failure_ = nullptr;
    busy_ = true;
  }
  changed_.notify_all();
}

void PrepareAhead::wait() {
  std::unique_lock lock(mutex_);
  wait_until_idle(lock);
  if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
}

void PrepareAhead::wait_until_idle(std::unique_lock<std::mutex>& lock) {
  changed_.wait(lock, [this] { return !busy_; });
}

void PrepareAhead::work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return busy_ || quit_; });
    if (!busy_) return;  // quit_ while idle
    std::function<void()> job = std::move(job_);
    // Unlocked while the job runs, so the owner can enter wait meanwhile.
    lock.unlock();
    std::exception_ptr failure;
    try {
      job();
    } catch (...) {
      failure = std::current_exception();
    }
    lock.lock();
    failure_ = failure;
    busy_ = false;
    changed_.notify_all();
  }
}

}  // namespace orvane
