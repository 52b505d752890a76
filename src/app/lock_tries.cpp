/*
 * Tries lock files through FileLock::acquire_within and keeps the time budget that a series of
 * waits shares.
 */
#include "app/lock_tries.h"

#include <algorithm>

namespace orvane {

std::optional<FileLock> try_file_lock(const std::filesystem::path& lock_file) {
  // Giving up at once after the first try: held by another, nothing.
  return FileLock::acquire_within(lock_file, std::chrono::milliseconds(0), [] { return true; });
}

std::chrono::milliseconds LockWaitBudget::left() const {
  std::lock_guard hold(mutex_);
  return left_;
}

void LockWaitBudget::spend(std::chrono::milliseconds waited) {
  std::lock_guard hold(mutex_);
  // Stops at zero: with 300 ms left, a wait of 500 ms leaves 0, not -200.
  left_ = std::max(std::chrono::milliseconds(0), left_ - waited);
}

bool file_lock_free_within(const std::filesystem::path& lock_file, std::chrono::milliseconds wait) {
  try {
    // The lock is a temporary here, so it is released as this statement ends.
    return FileLock::acquire_within(lock_file, wait).has_value();
  } catch (const LockWaitTimedOut&) {
    return false;
  }
}

}  // namespace orvane
