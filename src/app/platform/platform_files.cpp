#include "app/platform/platform_files.h"

#include <string>
#include <system_error>

#include "app/configuration/config.h"
#include "app/paths.h"
#include "app/platform/system_failure.h"

#ifdef _WIN32
#include <windows.h>
// These build on windows.h.
#include <aclapi.h>
#include <fcntl.h>
#include <io.h>

#include "app/platform/owner_only_security_windows.h"

#include <algorithm>
#include <atomic>
#include <vector>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace orvane {
namespace {

std::string cannot_save(const std::filesystem::path& target, std::string_view step) {
  return "Cannot save " + path_text(target) + " (" + std::string(step) + ")";
}

std::string not_a_regular_file(const std::filesystem::path& file) {
  return path_text(file) + " is not a regular file (a pipe or a device in its place)";
}

}  // namespace

#ifdef _WIN32

std::string_view platform_eol() {
  return "\r\n";
}

namespace {

std::filesystem::path temporary_name(const std::filesystem::path& target) {
  static std::atomic<unsigned> counter{0};
  std::wstring name = target.filename().wstring() + L".tmp-" +
                      std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++counter);
  return target.parent_path() / name;
}

}  // namespace

namespace {

// A replace of the file, by this process or another (a save, a virus scanner), refuses opens
// and renames for an instant: worth a few more tries, never an endless wait.
template <typename Attempt>
bool retry_while_replaced(Attempt attempt) {
  for (int tries = 0;; ++tries) {
    if (attempt()) return true;
    const DWORD code = GetLastError();
    if (tries >= 100 || (code != ERROR_ACCESS_DENIED && code != ERROR_SHARING_VIOLATION))
      return false;
    Sleep(20);
    SetLastError(code);
  }
}

}  // namespace

std::string read_file_shared(const std::filesystem::path& file) {
  HANDLE handle = INVALID_HANDLE_VALUE;
  const bool opened = retry_while_replaced([&] {
    handle = CreateFileW(file.c_str(), GENERIC_READ,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    return handle != INVALID_HANDLE_VALUE;
  });
  if (!opened) fail(static_cast<int>(GetLastError()), std::system_category(), path_text(file));
  if (GetFileType(handle) != FILE_TYPE_DISK) {
    CloseHandle(handle);
    fail(ERROR_INVALID_FUNCTION, std::system_category(), not_a_regular_file(file));
  }
  std::string bytes;
  char buffer[64 * 1024];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(handle, buffer, sizeof buffer, &got, nullptr)) {
      const DWORD code = GetLastError();
      CloseHandle(handle);
      fail(static_cast<int>(code), std::system_category(), path_text(file));
    }
    if (got == 0) break;
    bytes.append(buffer, got);
  }
  CloseHandle(handle);
  return bytes;
}

void replace_file_atomically(const std::filesystem::path& target, std::string_view bytes) {
  OwnerOnlySecurity security;
  const std::filesystem::path temp = temporary_name(target);
  HANDLE file = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, security.attributes(), CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE)
    fail(static_cast<int>(GetLastError()), std::system_category(),
         cannot_save(target, "creating the temporary file"));
  const auto give_up = [&](std::string_view step) {
    const DWORD code = GetLastError();
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    DeleteFileW(temp.c_str());
    fail(static_cast<int>(code), std::system_category(), cannot_save(target, step));
  };
  std::size_t written = 0;
  while (written < bytes.size()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - written, 1u << 30));
    DWORD done = 0;
    if (!WriteFile(file, bytes.data() + written, chunk, &done, nullptr)) give_up("writing");
    written += done;
  }
  if (!FlushFileBuffers(file)) give_up("flushing to disk");
  const BOOL closed = CloseHandle(file);
  file = INVALID_HANDLE_VALUE;
  if (!closed) give_up("closing");
  // A reader that holds the old file open (another process loading it, a virus scanner) makes
  // the replace fail for a moment.
  if (!retry_while_replaced([&] {
        return MoveFileExW(temp.c_str(), target.c_str(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
      }))
    give_up("replacing the old file");
}

namespace {

// Opens (or creates) the log for appending only: with FILE_APPEND_DATA and without
// FILE_WRITE_DATA every write lands at the end of the file as the system finds it then, so lines
// of two processes never overwrite each other (the C runtime's append mode seeks, then writes).
// A reparse point (a symbolic link, a junction) is opened as itself, not followed. WRITE_DAC when
// the file allows it, to give an existing log the owner-only ACL.
HANDLE open_append_handle(const std::filesystem::path& file, OwnerOnlySecurity& security,
                          bool& may_set_acl, bool& existed) {
  constexpr DWORD kAppend = FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE;
  constexpr DWORD kShare = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  constexpr DWORD kFlags = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT;
  may_set_acl = true;
  HANDLE handle = CreateFileW(file.c_str(), kAppend | WRITE_DAC, kShare, security.attributes(),
                              OPEN_ALWAYS, kFlags, nullptr);
  if (handle == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED) {
    may_set_acl = false;  // another user's file: still written, with its own ACL
    handle = CreateFileW(file.c_str(), kAppend, kShare, security.attributes(), OPEN_ALWAYS, kFlags,
                         nullptr);
  }
  existed = GetLastError() == ERROR_ALREADY_EXISTS;
  return handle;
}

bool is_reparse_point(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION info{};
  return !GetFileInformationByHandle(handle, &info) ||
         (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

}  // namespace

// The log quotes replies and the names of the user's companies: it gets the owner-only ACL of
// config.ini. A file that already existed keeps its ACL when opened, so it is given that one
// too; when that is refused (another user's file) the log is still written. A reparse point in
// its place is refused, not followed: whoever can write the data folder would otherwise have
// the agent append to (and change the ACL of) any file of the user's.
std::FILE* open_for_append(const std::filesystem::path& file) {
  try {
    OwnerOnlySecurity security;
    bool may_set_acl = false;
    bool existed = false;
    HANDLE handle = open_append_handle(file, security, may_set_acl, existed);
    if (handle == INVALID_HANDLE_VALUE) return nullptr;
    if (is_reparse_point(handle) || GetFileType(handle) != FILE_TYPE_DISK) {
      CloseHandle(handle);
      return nullptr;
    }
    if (existed && may_set_acl)
      SetSecurityInfo(handle, SE_FILE_OBJECT,
                      DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                      nullptr, security.acl(), nullptr);
    // Not _O_APPEND: the handle appends by itself, and the runtime's seek would only race.
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_BINARY);
    if (fd < 0) {
      CloseHandle(handle);
      return nullptr;
    }
    std::FILE* stream = _fdopen(fd, "ab");
    if (!stream) _close(fd);
    return stream;
  } catch (const std::system_error&) {
    return nullptr;  // no owner-only permissions to give: better no log than one open to all
  }
}

namespace {

bool identity_of(HANDLE handle, BY_HANDLE_FILE_INFORMATION& info) {
  return handle != INVALID_HANDLE_VALUE && GetFileInformationByHandle(handle, &info);
}

}  // namespace

bool is_open_as(std::FILE* stream, const std::filesystem::path& file) {
  BY_HANDLE_FILE_INFORMATION open_info{}, named_info{};
  if (!identity_of(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream))), open_info))
    return false;
  HANDLE named =
      CreateFileW(file.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  const bool known = identity_of(named, named_info);
  if (named != INVALID_HANDLE_VALUE) CloseHandle(named);
  return known && open_info.dwVolumeSerialNumber == named_info.dwVolumeSerialNumber &&
         open_info.nFileIndexHigh == named_info.nFileIndexHigh &&
         open_info.nFileIndexLow == named_info.nFileIndexLow;
}

std::uint64_t open_file_size(std::FILE* stream) {
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream))), &size)) return 0;
  return static_cast<std::uint64_t>(size.QuadPart);
}

namespace {

bool reads_every_file(PSID sid) {
  return IsWellKnownSid(sid, WinLocalSystemSid) || IsWellKnownSid(sid, WinBuiltinAdministratorsSid);
}

}  // namespace

bool others_may_read(const std::filesystem::path& file) {
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetNamedSecurityInfoW(file.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                            nullptr, &dacl, nullptr, &descriptor) != ERROR_SUCCESS)
    return false;
  bool others = dacl == nullptr;  // no DACL at all: everyone may do everything
  try {
    OwnerOnlySecurity mine;
    constexpr ACCESS_MASK kReading = FILE_READ_DATA | GENERIC_READ | GENERIC_ALL;
    for (DWORD i = 0; !others && i < dacl->AceCount; ++i) {
      void* ace = nullptr;
      if (!GetAce(dacl, i, &ace) ||
          static_cast<ACE_HEADER*>(ace)->AceType != ACCESS_ALLOWED_ACE_TYPE)
        continue;
      auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
      const PSID sid = &allowed->SidStart;
      others = (allowed->Mask & kReading) && !EqualSid(sid, mine.user()) && !reads_every_file(sid);
    }
  } catch (const std::system_error&) {
    others = false;
  }
  LocalFree(descriptor);
  return others;
}

#else

std::string_view platform_eol() {
  return "\n";
}

namespace {

class TemporaryFile {
 public:
  explicit TemporaryFile(const std::filesystem::path& target) {
    std::string pattern =
        (target.parent_path() / (target.filename().string() + ".tmp-XXXXXX")).string();
    fd_ = mkstemp(pattern.data());  // created 0600
    if (fd_ < 0)
      fail(errno, std::generic_category(), cannot_save(target, "creating the temporary file"));
    path_ = pattern;
  }
  ~TemporaryFile() {
    if (fd_ >= 0) close(fd_);
    if (!path_.empty()) unlink(path_.c_str());
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  int fd() const { return fd_; }
  const std::string& path() const { return path_; }
  int close_file() {
    int result = close(fd_);
    fd_ = -1;
    return result;
  }
  void keep() { path_.clear(); }

 private:
  int fd_ = -1;
  std::string path_;
};

// Makes the rename itself durable; a folder that cannot be synced is not worth failing the save.
void sync_folder(const std::filesystem::path& folder) {
  int fd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

}  // namespace

void replace_file_atomically(const std::filesystem::path& target, std::string_view bytes) {
  TemporaryFile temp(target);
  const auto give_up = [&](std::string_view step) {
    fail(errno, std::generic_category(), cannot_save(target, step));
  };
  if (fchmod(temp.fd(), S_IRUSR | S_IWUSR) != 0) give_up("setting owner-only permissions");
  std::size_t written = 0;
  while (written < bytes.size()) {
    ssize_t n = write(temp.fd(), bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) errno = EIO;
    if (n <= 0) give_up("writing");
    written += static_cast<std::size_t>(n);
  }
  if (fsync(temp.fd()) != 0) give_up("flushing to disk");
  if (temp.close_file() != 0) give_up("closing");
  if (rename(temp.path().c_str(), target.c_str()) != 0) give_up("replacing the old file");
  temp.keep();
  sync_folder(target.parent_path());
}

int open_regular_file(const std::filesystem::path& file, int flags, unsigned mode) {
  const int fd = open(file.c_str(), flags | O_NONBLOCK | O_CLOEXEC, mode);
  if (fd < 0) return -1;
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    errno = EINVAL;
    return -1;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

std::string read_file_shared(const std::filesystem::path& file) {
  const int fd = open_regular_file(file, O_RDONLY, 0);
  if (fd < 0 && errno == EINVAL) fail(errno, std::generic_category(), not_a_regular_file(file));
  if (fd < 0) fail(errno, std::generic_category(), path_text(file));
  std::string bytes;
  char buffer[64 * 1024];
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      const int code = errno;
      close(fd);
      fail(code, std::generic_category(), path_text(file));
    }
    if (got == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  close(fd);
  return bytes;
}

// The log quotes replies and the names of the user's companies: it is created 0600 like
// config.ini, and a log that an earlier agent left readable by others is narrowed to that; when
// that is refused (another user's file) the log is still written. A symbolic link in its place
// is refused, not followed: whoever can write the data folder would otherwise have the agent
// append to (and narrow the permissions of) any file of the user's.
std::FILE* open_for_append(const std::filesystem::path& file) {
  const int fd =
      open_regular_file(file, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW, S_IRUSR | S_IWUSR);
  if (fd < 0) return nullptr;
  fchmod(fd, S_IRUSR | S_IWUSR);
  std::FILE* stream = fdopen(fd, "ab");
  if (!stream) close(fd);
  return stream;
}

bool is_open_as(std::FILE* stream, const std::filesystem::path& file) {
  struct stat open_info {
  }, named_info{};
  return fstat(fileno(stream), &open_info) == 0 && stat(file.c_str(), &named_info) == 0 &&
         open_info.st_dev == named_info.st_dev && open_info.st_ino == named_info.st_ino;
}

std::uint64_t open_file_size(std::FILE* stream) {
  struct stat info {};
  return fstat(fileno(stream), &info) == 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
}

bool others_may_read(const std::filesystem::path& file) {
  struct stat info {};
  return stat(file.c_str(), &info) == 0 && (info.st_mode & (S_IRWXG | S_IRWXO)) != 0;
}

#endif

}  // namespace orvane
