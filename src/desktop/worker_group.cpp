#include "desktop/worker_group.h"

#include <thread>

#include "desktop/thread_name.h"

namespace orvane::desktop {

void WorkerGroup::start(std::string name, std::function<void()> fn) {
  {
    std::lock_guard lock(mutex_);
    ++running_;
  }
  try {
    std::thread([this, name = std::move(name), fn = std::move(fn)] {
      set_current_thread_name(name);
      try {
        fn();
      } catch (...) {
        // Every worker body handles its own failures; this one must not end the process.
      }
      finished();
    }).detach();
  } catch (...) {
    finished();
    throw;
  }
}

void WorkerGroup::finished() {
  // Notified under the lock: once the waiter sees zero, this thread no longer touches *this.
  std::lock_guard lock(mutex_);
  --running_;
  idle_.notify_all();
}

bool WorkerGroup::wait_idle(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  return idle_.wait_for(lock, limit, [this] { return running_ == 0; });
}

void WorkerGroup::wait_idle() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [this] { return running_ == 0; });
}

}  // namespace orvane::desktop
