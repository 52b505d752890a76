// Asking Windows about the user's scheduled task and the start with Windows.
#include "app/scheduled_task.h"

#ifdef _WIN32
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#endif

namespace orvane {

#ifdef _WIN32

namespace {

// Turns an unset variable into "", since a std::string must not be built from a null pointer.
std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

}  // namespace

// Runs schtasks and returns all it printed, unparsed. The value is empty when the command could
// not be started, and nothing only on other systems. Error output goes to NUL, so a failed query
// does not show its message in the answer.
std::optional<std::string> query_sync_task() {
  std::string domain = environment("USERDOMAIN");
  if (domain.empty()) domain = environment("COMPUTERNAME");
  const std::string command = "schtasks /Query /TN \"" +
                              sync_task_name(environment("USERNAME"), domain) +
                              "\" /V /FO LIST 2>NUL";
  std::FILE* pipe = _popen(command.c_str(), "r");
  if (!pipe) return std::string();
  std::string answer;
  char buffer[4096];
  while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) answer.append(buffer, n);
  _pclose(pipe);
  return answer;
}

// Asks only for the value's size, with no buffer, since its presence is the answer. A value that
// is not REG_SZ counts as absent, as does any other failure.
std::optional<bool> starts_with_windows() {
  DWORD size = 0;
  const LSTATUS status =
      RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Run",
                   L"OrvaneAgent", RRF_RT_REG_SZ, nullptr, nullptr, &size);
  return status == ERROR_SUCCESS;
}

#else

std::optional<std::string> query_sync_task() {
  return std::nullopt;
}

std::optional<bool> starts_with_windows() {
  return std::nullopt;
}

#endif

}  // namespace orvane
