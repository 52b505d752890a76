#include "app/platform/platform_file_lock.h"

#include <algorithm>
#include <string>
#include <system_error>
#include <thread>

#include "app/paths.h"
#include "app/platform/platform_files.h"
#include "app/text_utils.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace orvane {
namespace {

// A pipe or a device in the lock file's place: never opened, as it could block the open.
constexpr std::string_view kNotARegularFile = "not a regular file: a pipe or a device in its place";

[[noreturn]] void fail(int code, const std::error_category& category,
                       const std::filesystem::path& file, std::string_view step) {
  throw std::system_error(code, category,
                          "Cannot lock " + path_text(file) + " (" + std::string(step) + ")");
}

}  // namespace

std::filesystem::path lock_file_for(const std::filesystem::path& file) {
  std::filesystem::path lock = file;
  lock += ".lock";
  return lock;
}

#ifdef _WIN32

namespace {

HANDLE open_lock_file(const std::filesystem::path& file) {
  // Other processes must be able to open the same file to wait for its lock.
  HANDLE handle = CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE)
    fail(static_cast<int>(GetLastError()), std::system_category(), file, "opening");
  if (GetFileType(handle) != FILE_TYPE_DISK) {
    CloseHandle(handle);
    fail(ERROR_INVALID_FUNCTION, std::system_category(), file, kNotARegularFile);
  }
  return handle;
}

// Locks the first byte; false when another handle holds it and `wait` is false.
bool lock_handle(HANDLE handle, bool wait, const std::filesystem::path& file) {
  OVERLAPPED at{};
  DWORD flags = LOCKFILE_EXCLUSIVE_LOCK | (wait ? 0 : LOCKFILE_FAIL_IMMEDIATELY);
  if (LockFileEx(handle, flags, 0, 1, 0, &at)) return true;
  const DWORD code = GetLastError();
  if (!wait && code == ERROR_LOCK_VIOLATION) return false;
  CloseHandle(handle);
  fail(static_cast<int>(code), std::system_category(), file, "locking");
}

void release_handle(std::intptr_t handle) {
  HANDLE h = reinterpret_cast<HANDLE>(handle);
  OVERLAPPED at{};
  UnlockFileEx(h, 0, 1, 0, &at);
  CloseHandle(h);
}

}  // namespace

FileLock::FileLock(const std::filesystem::path& lock_file) {
  HANDLE handle = open_lock_file(lock_file);
  lock_handle(handle, true, lock_file);
  handle_ = reinterpret_cast<std::intptr_t>(handle);
}

FileLock::FileLock(const std::filesystem::path& lock_file, TryTag) {
  HANDLE handle = open_lock_file(lock_file);
  if (lock_handle(handle, false, lock_file))
    handle_ = reinterpret_cast<std::intptr_t>(handle);
  else
    CloseHandle(handle);
}

FileLock::~FileLock() {
  if (held()) release_handle(handle_);
}

#else

namespace {

int open_lock_file(const std::filesystem::path& file) {
  int fd = open_regular_file(file, O_RDWR | O_CREAT, 0600);
  if (fd < 0)
    fail(errno, std::generic_category(), file, errno == EINVAL ? kNotARegularFile : "opening");
  return fd;
}

// flock locks belong to the open file, so two opens in one process exclude each other too.
bool lock_fd(int fd, bool wait, const std::filesystem::path& file) {
  while (flock(fd, LOCK_EX | (wait ? 0 : LOCK_NB)) != 0) {
    if (errno == EINTR) continue;
    const int code = errno;
    if (!wait && code == EWOULDBLOCK) return false;
    close(fd);
    fail(code, std::generic_category(), file, "locking");
  }
  return true;
}

}  // namespace

FileLock::FileLock(const std::filesystem::path& lock_file) {
  const int fd = open_lock_file(lock_file);
  lock_fd(fd, true, lock_file);
  handle_ = fd;
}

FileLock::FileLock(const std::filesystem::path& lock_file, TryTag) {
  const int fd = open_lock_file(lock_file);
  if (lock_fd(fd, false, lock_file))
    handle_ = fd;
  else
    close(fd);
}

FileLock::~FileLock() {
  // Closing the file releases its lock.
  if (held()) close(static_cast<int>(handle_));
}

#endif

FileLock::FileLock(FileLock&& other) noexcept : handle_(other.handle_) {
  other.handle_ = -1;
}

bool FileLock::held() const {
  return handle_ != -1;
}

LockWaitTimedOut::LockWaitTimedOut(const std::filesystem::path& lock_file,
                                   std::chrono::milliseconds waited)
    : std::runtime_error("waited " + duration_text(waited) + " for the lock on " +
                         path_text(lock_file) + ", another process still holds it") {}

std::optional<FileLock> FileLock::acquire_within(const std::filesystem::path& lock_file,
                                                 std::chrono::milliseconds limit,
                                                 const std::function<bool()>& give_up) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + limit;
  // Locks are mostly held for milliseconds: the first tries come quickly, later ones every
  // 200 ms.
  std::chrono::milliseconds poll(5);
  while (true) {
    FileLock attempt(lock_file, TryTag{});
    if (attempt.held()) return attempt;
    if (give_up && give_up()) return std::nullopt;
    const auto now = Clock::now();
    if (now >= deadline) throw LockWaitTimedOut(lock_file, limit);
    std::this_thread::sleep_for(std::min<Clock::duration>(poll, deadline - now));
    poll = std::min(poll * 2, std::chrono::milliseconds(200));
  }
}

}  // namespace orvane
