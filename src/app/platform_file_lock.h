#pragma once
// An exclusive lock that processes (and threads of one process) take on a lock file: flock on
// POSIX, LockFileEx on Windows. The lock file itself holds nothing; it only exists to be locked.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>

namespace orvane {

class FileLock {
 public:
  // Blocks until the lock is held. The lock file is created (owner-only) when missing.
  // Throws std::system_error naming the file when it cannot be opened or locked.
  explicit FileLock(const std::filesystem::path& lock_file);
  // Tries every `poll` until the lock is held or `give_up()` answers true (then nothing).
  static std::optional<FileLock> acquire_unless(const std::filesystem::path& lock_file,
                                                const std::function<bool()>& give_up,
                                                std::chrono::milliseconds poll);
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
