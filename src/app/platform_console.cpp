#include "app/platform_console.h"

#include <cstdio>
#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace orvane {

#ifdef _WIN32

namespace {

// A handle the parent gave this process on purpose: a console, a pipe or a file.
bool handed_over(HANDLE handle) {
  return handle != nullptr && handle != INVALID_HANDLE_VALUE &&
         GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

}  // namespace

void attach_parent_console() {
  const bool out_given = handed_over(GetStdHandle(STD_OUTPUT_HANDLE));
  const bool err_given = handed_over(GetStdHandle(STD_ERROR_HANDLE));
  if (out_given && err_given) return;
  // Fails when the parent has no console (Explorer, the Start menu, the task scheduler): then
  // the program stays without one, and nothing appears on the screen.
  if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;
  // The C runtime of a windowed program leaves the system's standard handles alone when its
  // streams are reopened: both are pointed at the console, the handles for stdout_is_terminal
  // and write_to_terminal, the streams for everything printed through them.
  const auto to_console = [](DWORD which, std::FILE* stream) {
    HANDLE console =
        CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (console != INVALID_HANDLE_VALUE) SetStdHandle(which, console);
    if (std::freopen("CONOUT$", "w", stream)) std::setvbuf(stream, nullptr, _IONBF, 0);
  };
  if (!out_given) to_console(STD_OUTPUT_HANDLE, stdout);
  if (!err_given) to_console(STD_ERROR_HANDLE, stderr);
}

bool stdout_is_terminal() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

bool stderr_is_terminal() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

void write_to_terminal(std::string_view text) {
  if (text.empty()) return;
  const int size = static_cast<int>(text.size());
  const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
  if (n <= 0) return;
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), n);
  std::fflush(stdout);  // anything printed before stays before
  DWORD written = 0;
  WriteConsoleW(GetStdHandle(STD_OUTPUT_HANDLE), wide.data(), static_cast<DWORD>(n), &written,
                nullptr);
}

#else

void attach_parent_console() {}

bool stdout_is_terminal() {
  return isatty(STDOUT_FILENO) == 1;
}

bool stderr_is_terminal() {
  return isatty(STDERR_FILENO) == 1;
}

void write_to_terminal(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

#endif

}  // namespace orvane
