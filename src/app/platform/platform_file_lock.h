#pragma once
// An exclusive lock that processes (and threads of one process) take on a lock file: flock on
// POSIX, LockFileEx on Windows. The lock file itself holds nothing; it only exists to be locked.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>

namespace orvane {

// Another process (or another open of the lock file) kept the lock past the bound. what() names
// the lock file and the time waited.
class LockWaitTimedOut : public std::runtime_error {
 public:
  LockWaitTimedOut(const std::filesystem::path& lock_file, std::chrono::milliseconds waited);
};

class FileLock {
 public:
  // Blocks until the lock is held. The lock file is created (owner-only) when missing.
  // Throws std::system_error naming the file when it cannot be opened or locked.
  explicit FileLock(const std::filesystem::path& lock_file);
  // Tries until the lock is held, at most for `limit`: a holder that never lets go (a hung or
  // stopped process) must not stop this one for ever. Between tries it asks `give_up()` (when
  // given) and returns nothing once that answers true. Throws LockWaitTimedOut past the limit,
  // std::system_error as the constructor.
  static std::optional<FileLock> acquire_within(const std::filesystem::path& lock_file,
                                                std::chrono::milliseconds limit,
                                                const std::function<bool()>& give_up = {});
  ~FileLock();
  FileLock(FileLock&& other) noexcept;
  FileLock& operator=(FileLock&&) = delete;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

 private:
  struct TryTag {};
  FileLock(const std::filesystem::path& lock_file, TryTag);
  bool held() const;

  std::intptr_t handle_ = -1;  // file descriptor or HANDLE
};

// The lock file beside `file`: "<file>.lock".
std::filesystem::path lock_file_for(const std::filesystem::path& file);

}  // namespace orvane
