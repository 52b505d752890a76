#include "support/environment.h"

#include <stdlib.h>

#ifdef _WIN32
#include <windows.h>
#endif

namespace orvane::test {

std::optional<std::string> get_env(const std::string& name) {
  const char* value = getenv(name.c_str());
  if (!value) return std::nullopt;
  return std::string(value);
}

#ifdef _WIN32

// The C runtime's copy, which getenv and _wgetenv read. Windows has no empty variable: setting
// "" removes it, which every caller treats alike.
void set_env(const std::string& name, const std::string& value) {
  _putenv_s(name.c_str(), value.c_str());
}

void unset_env(const std::string& name) {
  _putenv_s(name.c_str(), "");
}

bool under_wine() {
  // Wine's ntdll exports its version; Windows' does not.
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

#else

void set_env(const std::string& name, const std::string& value) {
  setenv(name.c_str(), value.c_str(), 1);
}

void unset_env(const std::string& name) {
  unsetenv(name.c_str());
}

bool under_wine() {
  return false;
}

#endif

}  // namespace orvane::test
