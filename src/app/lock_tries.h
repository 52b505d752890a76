#pragma once
// Lock files tried rather than waited for: the per-user locks that tell whether an agent of the
// user runs (the desktop instance, a headless run).
#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>

#include "app/platform/platform_file_lock.h"

namespace orvane {

// One try: the lock when it was free, nullopt while another holds it. Throws std::system_error
// when the lock file cannot be opened.
std::optional<FileLock> try_file_lock(const std::filesystem::path& lock_file);

// One bound for a series of waits for a lock (the companies of one run, each waiting for
// company_sync.lock): what one wait used is gone for the next, so that a holder that never lets
// go costs the series the bound once, not once per wait. Any thread may use it.
class LockWaitBudget {
 public:
  explicit LockWaitBudget(std::chrono::milliseconds total) : total_(total), left_(total) {}
  std::chrono::milliseconds total() const { return total_; }
  std::chrono::milliseconds left() const;
  void spend(std::chrono::milliseconds waited);

 private:
  const std::chrono::milliseconds total_;
  mutable std::mutex mutex_;
  std::chrono::milliseconds left_;
};

// Whether the lock is free within `wait`; it is let go again at once.
bool file_lock_free_within(const std::filesystem::path& lock_file, std::chrono::milliseconds wait);

}  // namespace orvane
