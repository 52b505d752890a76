#pragma once
// The controller's worker threads (connect, sync, server test). They are detached, so that a
// worker never keeps the process alive, but counted, so that the controller can let them end
// before its widgets go.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>

namespace orvane::desktop {

class WorkerGroup {
 public:
  WorkerGroup() = default;
  ~WorkerGroup() { wait_idle(); }
  WorkerGroup(const WorkerGroup&) = delete;
  WorkerGroup& operator=(const WorkerGroup&) = delete;

  // Runs fn on a new detached thread with the given name; an escaping exception ends only it.
  void start(std::string name, std::function<void()> fn);
  // Waits until no worker runs; false when some still run after `limit`.
  bool wait_idle(std::chrono::milliseconds limit);
  void wait_idle();

 private:
  void finished();

  std::mutex mutex_;
  std::condition_variable idle_;
  int running_ = 0;
};

}  // namespace orvane::desktop
