#include "app/platform/platform_console.h"

#include <cstdio>
#include <string>

#ifdef _WIN32
#include <windows.h>

#include <iostream>
#include <streambuf>

#include "app/text_utils.h"
#else
#include <unistd.h>
#endif

namespace orvane {

#ifdef _WIN32

namespace {

bool is_console(HANDLE handle) {
  DWORD mode = 0;
  return GetConsoleMode(handle, &mode) != 0;
}

// A handle the parent gave this process on purpose: a file or a pipe, or a console this process
// can write to. A console handle that came from cmd without this process being attached to its
// console, or a missing handle, is not one.
bool handed_over(HANDLE handle) {
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return false;
  const DWORD type = GetFileType(handle);
  return type == FILE_TYPE_DISK || type == FILE_TYPE_PIPE || is_console(handle);
}

void write_wide(HANDLE console, std::string_view text) {
  if (text.empty()) return;
  const int size = static_cast<int>(text.size());
  const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
  if (n <= 0) return;
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), n);
  DWORD written = 0;
  WriteConsoleW(console, wide.data(), static_cast<DWORD>(n), &written, nullptr);
}

// std::cout and std::cerr on a console: the program's UTF-8 goes out as UTF-16, so that paths
// with accents and the dash of its messages show whatever the console's code page (the C
// runtime would hand the bytes to a console that reads them in its OEM code page). A character
// that one write cuts waits for the rest.
class WideConsoleBuffer : public std::streambuf {
 public:
  explicit WideConsoleBuffer(DWORD which) : which_(which) {}

 protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char byte = traits_type::to_char_type(c);
    xsputn(&byte, 1);
    return c;
  }
  std::streamsize xsputn(const char* text, std::streamsize n) override {
    pending_.append(text, static_cast<std::size_t>(n));
    const std::size_t whole = utf8_whole_prefix_length(pending_);
    std::fflush(nullptr);  // what the C streams printed before stays before
    write_wide(GetStdHandle(which_), std::string_view(pending_).substr(0, whole));
    pending_.erase(0, whole);
    return n;
  }

 private:
  DWORD which_;
  std::string pending_;
};

void write_console_streams_wide() {
  static WideConsoleBuffer out(STD_OUTPUT_HANDLE), err(STD_ERROR_HANDLE);
  if (is_console(GetStdHandle(STD_OUTPUT_HANDLE))) std::cout.rdbuf(&out);
  if (is_console(GetStdHandle(STD_ERROR_HANDLE))) {
    std::cerr.rdbuf(&err);
    std::clog.rdbuf(&err);
  }
}

}  // namespace

void attach_parent_console() {
  const bool out_given = handed_over(GetStdHandle(STD_OUTPUT_HANDLE));
  const bool err_given = handed_over(GetStdHandle(STD_ERROR_HANDLE));
  // Fails when the parent has no console (Explorer, the Start menu, the task scheduler): then
  // the program stays without one, and nothing appears on the screen.
  if ((!out_given || !err_given) && AttachConsole(ATTACH_PARENT_PROCESS)) {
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
  write_console_streams_wide();
}

bool stdout_is_terminal() {
  return is_console(GetStdHandle(STD_OUTPUT_HANDLE));
}

bool stderr_is_terminal() {
  return is_console(GetStdHandle(STD_ERROR_HANDLE));
}

void write_to_terminal(std::string_view text) {
  std::fflush(stdout);  // anything printed before stays before
  write_wide(GetStdHandle(STD_OUTPUT_HANDLE), text);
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
