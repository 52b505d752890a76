#include "app/platform_console.h"

#include <cstdio>
#include <string>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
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
  if (!out_given && std::freopen("CONOUT$", "w", stdout)) std::setvbuf(stdout, nullptr, _IONBF, 0);
  if (!err_given && std::freopen("CONOUT$", "w", stderr)) std::setvbuf(stderr, nullptr, _IONBF, 0);
}

bool stdout_is_terminal() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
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

void write_to_terminal(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

#endif

}  // namespace orvane
