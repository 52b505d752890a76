/*
 * Keeps a large run of bytes in a disk file that vanishes with its handle. The constructor creates
 * the file under a prefixed name, append asks the free-space guard before write_at_end puts the
 * bytes at size_, and read_at fetches them from a given offset. Both platform halves pass explicit
 * offsets instead of using the file position, so size_ alone decides where the next write lands.
 * Failures leave as std::system_error with a text built by spool_step.
 */
#include "app/platform/platform_spool_file.h"

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <utility>

#include "app/paths.h"
#include "app/platform/system_failure.h"

#ifdef _WIN32
#include "app/platform/owner_only_security_windows.h"

#include <atomic>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace orvane {
namespace {

// Gives the failures one shape, such as "voucher spool <path>: cannot be written".
std::string spool_step(std::string_view label, const std::filesystem::path& file,
                       std::string_view step) {
  return std::string(label) + " " + path_text(file) + ": " + std::string(step);
}

}  // namespace

#ifdef _WIN32

namespace {

std::filesystem::path spool_name(const std::filesystem::path& folder) {
  // Shared by the threads of the process, so two spools created within the same clock tick still
  // get different names.
  static std::atomic<unsigned> counter{0};
  // Widening byte by byte is right only while the prefix stays plain ASCII.
  std::wstring name = std::wstring(SPOOL_FILE_PREFIX.begin(), SPOOL_FILE_PREFIX.end()) +
                      std::to_wstring(GetCurrentProcessId()) + L"-" +
                      std::to_wstring(GetTickCount64()) + L"-" + std::to_wstring(++counter);
  return folder / name;
}

// Reads the thread's last error, so call it straight after the system call that failed.
[[noreturn]] void fail_last(std::string_view label, const std::filesystem::path& file,
                            std::string_view step) {
  fail(static_cast<int>(GetLastError()), std::system_category(), spool_step(label, file, step));
}

}  // namespace

SpoolFile::SpoolFile(const std::filesystem::path& folder, std::string_view label,
                     DiskSpaceQuery disk_space)
    : label_(label), free_space_(folder, std::move(disk_space)) {
  OwnerOnlySecurity security;
  // Deleted by the system when its handle closes, also when the process is killed.
  for (int attempt = 0; attempt < 100; ++attempt) {
    path_ = spool_name(folder);
    // CREATE_NEW refuses a name that is already taken, so another spool's file is never opened or
    // cut short.
    HANDLE file =
        CreateFileW(path_.c_str(), GENERIC_READ | GENERIC_WRITE,
                    FILE_SHARE_READ | FILE_SHARE_DELETE, security.attributes(), CREATE_NEW,
                    FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      handle_ = file;
      return;
    }
    // Only a taken name is worth another attempt, as the next one gets a new counter value; other
    // errors end the loop and are reported below.
    if (GetLastError() != ERROR_FILE_EXISTS) break;
  }
  fail_last(label_, path_, "cannot be created");
}

SpoolFile::~SpoolFile() {
  if (handle_) CloseHandle(static_cast<HANDLE>(handle_));
}

void SpoolFile::write_at_end(std::string_view bytes) {
  while (!bytes.empty()) {
    // WriteFile takes a 32-bit length, so larger input goes in pieces of at most 1 GiB: 2.5 GiB
    // takes at least three rounds.
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
    OVERLAPPED at{};
    // The 64-bit offset is passed in two halves: 0x100000010 becomes OffsetHigh 1 and Offset 0x10.
    at.Offset = static_cast<DWORD>(size_);
    at.OffsetHigh = static_cast<DWORD>(size_ >> 32);
    DWORD done = 0;
    if (!WriteFile(static_cast<HANDLE>(handle_), bytes.data(), chunk, &done, &at) || done == 0)
      fail_last(label_, path_, "cannot be written");
    // Advances with each piece written, so after a failure size_ still counts exactly the bytes
    // reported as written.
    size_ += done;
    bytes.remove_prefix(done);
  }
}

void SpoolFile::read_at(std::uint64_t offset, char* out, std::size_t n) const {
  while (n > 0) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(n, 1u << 30));
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD done = 0;
    if (!ReadFile(static_cast<HANDLE>(handle_), out, chunk, &done, &at))
      fail_last(label_, path_, "cannot be read back");
    if (done == 0)
      fail(static_cast<int>(ERROR_HANDLE_EOF), std::system_category(),
           spool_step(label_, path_, "ends before the bytes written to it"));
    offset += done;
    out += done;
    n -= done;
  }
}

#else

SpoolFile::SpoolFile(const std::filesystem::path& folder, std::string_view label,
                     DiskSpaceQuery disk_space)
    : label_(label), free_space_(folder, std::move(disk_space)) {
  std::string pattern = (folder / (std::string(SPOOL_FILE_PREFIX) + "XXXXXX")).string();
  // The call replaces the X's inside pattern itself, so path_ can be taken only afterwards.
  // O_CLOEXEC keeps programs started by exec from inheriting the descriptor.
  fd_ = mkostemp(pattern.data(), O_CLOEXEC);  // created 0600
  path_ = pattern;
  if (fd_ < 0)
    fail(errno, std::generic_category(), spool_step(label_, folder, "cannot be created"));
  // Unlinked at once: the file lives as long as the descriptor, and a kill leaves nothing.
  if (fchmod(fd_, S_IRUSR | S_IWUSR) != 0 || unlink(pattern.c_str()) != 0) {
    // Saved first, because close and unlink may overwrite errno. The cleanup is done here since no
    // destructor runs for an object whose constructor throws.
    const int code = errno;
    close(fd_);
    unlink(pattern.c_str());
    fd_ = -1;
    fail(code, std::generic_category(), spool_step(label_, path_, "cannot be made owner-only"));
  }
}

SpoolFile::~SpoolFile() {
  if (fd_ >= 0) close(fd_);
}

void SpoolFile::write_at_end(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = pwrite(fd_, bytes.data(), bytes.size(), static_cast<off_t>(size_));
    // A signal arrived before anything was written: the same bytes are tried again.
    if (n < 0 && errno == EINTR) continue;
    // A write of zero bytes sets no errno, so it is reported as a full disk instead of with a
    // leftover code.
    if (n == 0) errno = ENOSPC;
    if (n <= 0)
      fail(errno, std::generic_category(), spool_step(label_, path_, "cannot be written"));
    size_ += static_cast<std::uint64_t>(n);
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

void SpoolFile::read_at(std::uint64_t offset, char* out, std::size_t n) const {
  while (n > 0) {
    // pread leaves the descriptor's position alone, which lets several threads read through the
    // same descriptor.
    const ssize_t got = pread(fd_, out, n, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0)
      fail(errno, std::generic_category(), spool_step(label_, path_, "cannot be read back"));
    // Zero means the end of the file; without this throw the loop would never finish.
    if (got == 0)
      fail(EIO, std::generic_category(),
           spool_step(label_, path_, "ends before the bytes written to it"));
    offset += static_cast<std::uint64_t>(got);
    out += got;
    n -= static_cast<std::size_t>(got);
  }
}

#endif

void SpoolFile::append(std::string_view bytes) {
  // Asked for the whole size before the first byte goes out, so a refused append leaves the file
  // and size_ as they were.
  if (!free_space_.allows(bytes.size()))
    fail(ENOSPC, std::generic_category(),
         spool_step(label_, path_,
                    "cannot be written: less than " + margin_text(free_space_.margin()) +
                        " would stay free on the disk, the room kept for Tally and the "
                        "system"));
  write_at_end(bytes);
}

void remove_stale_spool_files(const std::filesystem::path& folder) {
  // With the error code, a folder that cannot be opened gives an empty loop, and a file that
  // cannot be removed does not stop the others.
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    if (path_text(entry.path().filename()).starts_with(SPOOL_FILE_PREFIX))
      std::filesystem::remove(entry.path(), ec);
  }
}

}  // namespace orvane
