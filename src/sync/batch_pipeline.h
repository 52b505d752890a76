#pragma once
// The second core of a voucher phase: one worker thread prepares the next batch (read, escaped,
// compressed, sealed) while the current one waits for the portal. The uploads themselves stay
// on the phase's thread, strictly in order and one at a time.
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

namespace orvane {

class PrepareAhead {
 public:
  PrepareAhead();
  // Waits for a job still running (its buffers belong to the caller), then ends the thread.
  ~PrepareAhead();
  PrepareAhead(const PrepareAhead&) = delete;
  PrepareAhead& operator=(const PrepareAhead&) = delete;

  // Hands the worker its next job; the one before must have been waited for.
  void start(std::function<void()> job);
  // Waits until the job is done and throws what it threw.
  void wait();

 private:
  void work();
  void wait_until_idle(std::unique_lock<std::mutex>& lock);

  std::mutex mutex_;
  std::condition_variable changed_;
  std::function<void()> job_;
  bool busy_ = false;
  bool quit_ = false;
  std::exception_ptr failure_;
  std::thread thread_;
};

}  // namespace orvane
