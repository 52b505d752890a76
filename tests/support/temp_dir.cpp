/*
 * Makes a uniquely named folder under the system's temporary folder and deletes it with its
 * contents when the object ends, with one constructor for Windows and one for POSIX.
 */
#include "support/temp_dir.h"

#include <stdexcept>
#include <string>
#include <system_error>

#ifdef _WIN32
#include <windows.h>

#include <random>
#else
#include <stdlib.h>
#endif

namespace orvane::test {

#ifdef _WIN32

TempDir::TempDir() {
  // No mkdtemp: a random name, made with CreateDirectoryW so that a name taken meanwhile by
  // another test fails instead of being shared.
  static thread_local std::mt19937_64 random{std::random_device{}() ^ GetCurrentProcessId()};
  const std::filesystem::path base = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::filesystem::path candidate =
        base / ("orvane-test-" + std::to_string(random() % 1000000000000ULL));
    if (CreateDirectoryW(candidate.wstring().c_str(), nullptr)) {
      path_ = candidate;
      return;
    }
    // Only a taken name is worth another draw; other errors end the loop at once.
    if (GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
  throw std::runtime_error("cannot make a temporary folder under " + base.string());
}

#else

TempDir::TempDir() {
  // mkdtemp replaces the X's in place, so pattern holds the real name afterwards.
  std::string pattern = (std::filesystem::temp_directory_path() / "orvane-test-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

#endif

TempDir::~TempDir() {
  // A test may have left the folder read-only, which would block deleting its entries. Errors go
  // to ec because a destructor must not throw.
  std::error_code ec;
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

}  // namespace orvane::test
