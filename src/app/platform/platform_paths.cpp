/*
 * Finds two folders for the process: the one APPDATA names and the one its own executable lies in,
 * with one implementation for Windows and one that relies on /proc. An unset or empty APPDATA is
 * an ordinary answer, nullopt, while an executable that cannot be located throws
 * std::runtime_error.
 */
#include "app/platform/platform_paths.h"

#include <stdexcept>
#include <string>

#include "app/paths.h"

#ifdef _WIN32
#include <windows.h>

#include <cstdlib>
#include <vector>
#else
#include <cstdlib>
#endif

namespace orvane {

#ifdef _WIN32

std::optional<std::filesystem::path> appdata_from_environment() {
  const wchar_t* value = _wgetenv(L"APPDATA");
  if (!value || !*value) return std::nullopt;
  return std::filesystem::path(value);
}

std::filesystem::path executable_dir() {
  std::vector<wchar_t> buffer(MAX_PATH);
  while (true) {
    const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) throw std::runtime_error("Cannot find the folder of the running program");
    // A result equal to the buffer's size means a cut path: with 260 places, 259 characters fit,
    // while a longer path returns 260 and the buffer grows to 520.
    if (n < buffer.size())
      return std::filesystem::path(std::wstring(buffer.data(), n)).parent_path();
    buffer.resize(buffer.size() * 2);  // the path was cut: try again with more room
  }
}

#else

std::optional<std::filesystem::path> appdata_from_environment() {
  const char* value = std::getenv("APPDATA");
  if (!value || !*value) return std::nullopt;
  return std::filesystem::path(value);
}

std::filesystem::path executable_dir() {
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec)
    throw std::runtime_error("Cannot find the folder of the running program: " + ec.message());
  return exe.parent_path();
}

#endif

}  // namespace orvane
