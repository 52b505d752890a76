// orvane-agent.com, the console face of the windowed orvane-agent.exe. cmd and PowerShell run
// "orvane-agent" as this file (.COM comes before .EXE in PATHEXT), and wait for it: they do not
// wait for a windowed program, so the prompt would come back at once and %ERRORLEVEL% would not
// be the run's. It starts orvane-agent.exe from its own folder with the same arguments, waits
// for it and ends with its exit status. The program attaches to this console by itself; output
// sent elsewhere (a pipe, a file) is handed over to it.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

bool is_console(HANDLE handle) {
  DWORD mode = 0;
  return GetConsoleMode(handle, &mode) != 0;
}

// This file's path with ".exe" in place of its extension.
std::wstring windowed_program() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return {};
    if (n < path.size()) {
      path.resize(n);
      break;
    }
    path.resize(path.size() * 2);
  }
  const std::size_t dot = path.rfind(L'.');
  const std::size_t slash = path.find_last_of(L"\\/");
  if (dot != std::wstring::npos && (slash == std::wstring::npos || dot > slash)) path.resize(dot);
  return path + L".exe";
}

// The command line after this program's own name, exactly as the shell gave it.
const wchar_t* arguments(const wchar_t* line) {
  bool quoted = false;
  for (; *line; ++line) {
    if (*line == L'"')
      quoted = !quoted;
    else if (!quoted && (*line == L' ' || *line == L'\t'))
      break;
  }
  while (*line == L' ' || *line == L'\t') ++line;
  return line;
}

}  // namespace

int main() {
  // Ctrl+C reaches the program as well (it shares the console); this one waits for its end
  // and its exit status instead of leaving it behind.
  SetConsoleCtrlHandler(nullptr, TRUE);
  const std::wstring program = windowed_program();
  std::wstring command = L"\"" + program + L"\" " + arguments(GetCommandLineW());

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  BOOL inherit = FALSE;
  const HANDLE streams[] = {GetStdHandle(STD_INPUT_HANDLE), GetStdHandle(STD_OUTPUT_HANDLE),
                            GetStdHandle(STD_ERROR_HANDLE)};
  if (!is_console(streams[1]) || !is_console(streams[2])) {
    for (HANDLE stream : streams)
      if (stream && stream != INVALID_HANDLE_VALUE)
        SetHandleInformation(stream, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = streams[0];
    startup.hStdOutput = streams[1];
    startup.hStdError = streams[2];
    inherit = TRUE;
  }
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, inherit, 0, nullptr,
                      nullptr, &startup, &process)) {
    std::fprintf(stderr, "orvane-agent: cannot start %ls (Windows error %lu)\n", program.c_str(),
                 GetLastError());
    return 1;
  }
  CloseHandle(process.hThread);
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 1;
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hProcess);
  return static_cast<int>(status);
}
