/*
 * Programs are started as children in two ways: SimProcess keeps a simulator running in the
 * background and takes its port from the first line it prints, while run_program() waits for the
 * end and returns exit code and output. On POSIX both use fork, exec and pipes. On Windows only
 * .exe files are started directly; others go through the launcher, and pid_ then holds the
 * launcher's id. In either build a pid_ above 0 means there is a simulator to stop, and kill_now()
 * sets it to -1 so that the destructor does nothing more.
 */
#include "support/sim_process.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <thread>

#include "app/platform/loopback_socket.h"

#ifdef _WIN32
#include <windows.h>

#include <cwctype>

#include "support/sim_launcher_client.h"
#else
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves the declaration of this variable to the program.
extern char** environ;
#endif

namespace orvane::test {

#ifdef _WIN32

namespace {

std::wstring wide(const std::string& text) {
  // MultiByteToWideChar treats a length of 0 as an error, so empty text never reaches it. Below,
  // the first call only measures and the second converts.
  if (text.empty()) return {};
  const int n =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  return out;
}

// One argument quoted the way the C runtime splits a command line back into argv.
void append_quoted(std::wstring& line, const std::wstring& arg) {
  // Backslashes alone need no quoting, so C:\tmp stays as it is. An empty argument must be quoted,
  // or it would vanish from the command line.
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    line += arg;
    return;
  }
  line += L'"';
  std::size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are special only before a quote: each is doubled and one more escapes the quote.
    // For a\"b the count of 1 becomes 3, giving "a\\\"b". Before other characters the count is
    // written unchanged.
    if (c == L'"') backslashes = backslashes * 2 + 1;
    line.append(backslashes, L'\\');
    backslashes = 0;
    line += c;
  }
  line.append(backslashes * 2, L'\\');
  line += L'"';
}

// This process's environment with NAME=value entries replaced or added (names ignore case, as
// Windows does).
std::wstring environment_block(const std::vector<std::string>& extra) {
  std::vector<std::wstring> entries;
  wchar_t* block = GetEnvironmentStringsW();
  for (const wchar_t* p = block; *p; p += std::wcslen(p) + 1) entries.emplace_back(p);
  FreeEnvironmentStringsW(block);
  auto name_of = [](const std::wstring& entry) {
    // The search starts at 1 because Windows keeps per-drive entries such as "=C:=C:\dir", whose
    // names begin with "=".
    std::wstring name = entry.substr(0, entry.find(L'=', 1));
    for (auto& c : name) c = static_cast<wchar_t>(std::towupper(c));
    return name;
  };
  for (const auto& e : extra) {
    const std::wstring entry = wide(e);
    std::erase_if(entries, [&](const std::wstring& old) { return name_of(old) == name_of(entry); });
    entries.push_back(entry);
  }
  std::wstring out;
  for (const auto& e : entries) {
    out += e;
    out += L'\0';
  }
  // The block ends with an empty string, that is, a second null after the last entry's own.
  out += L'\0';
  return out;
}

// Returns once every write end of the pipe is closed, because ReadFile then fails; the parent must
// have closed its own copies.
std::string read_all(HANDLE pipe) {
  std::string out;
  char buf[4096];
  DWORD n = 0;
  while (ReadFile(pipe, buf, sizeof buf, &n, nullptr) && n > 0) out.append(buf, n);
  return out;
}

bool is_windows_program(const std::filesystem::path& program) {
  return program.extension() == ".exe";
}

}  // namespace

std::filesystem::path built_program(const std::string& relative) {
  std::filesystem::path path = std::filesystem::path(ORVANE_BINARY_DIR) / relative;
  std::filesystem::path exe = path;
  exe += ".exe";
  // Not built here (a simulator): the launcher runs the Linux build's program of that name.
  // The build folder is a POSIX path; with its drive (Z: under Wine) Windows starts it.
  return std::filesystem::exists(exe) ? std::filesystem::absolute(exe) : path;
}

SimProcess::SimProcess(const std::filesystem::path& program, std::vector<std::string> args) {
  if (is_windows_program(program))
    throw std::runtime_error("SimProcess starts only the Linux build's simulators here: " +
                             program.string());
  const LaunchedSim sim = launcher_start(program, args);
  // Not a process id here but the launcher's number for the simulator. The launcher counts from 1,
  // so the checks for pid_ > 0 hold.
  pid_ = static_cast<pid_t>(sim.id);
  port_ = sim.port;
}

void SimProcess::kill_now() {
  if (pid_ > 0) {
    launcher_stop(pid_, true);
    // Reached only when the launcher has answered; if the call throws, pid_ stays set and the
    // destructor asks again.
    pid_ = -1;
  }
}

SimProcess::~SimProcess() {
  if (pid_ <= 0) return;
  // An exception leaving a destructor would end the test program, so a launcher that is gone or
  // refuses is tolerated.
  try {
    launcher_stop(pid_, false);
  } catch (const std::exception&) {
    // The launcher stops every simulator it still holds when the test run ends.
  }
}

RunResult run_program(const std::filesystem::path& program, const std::vector<std::string>& args,
                      const std::vector<std::string>& env, int timeout_seconds) {
  if (!is_windows_program(program)) return launcher_run(program, args, env, timeout_seconds);

  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE out_read, out_write, err_read, err_write;
  if (!CreatePipe(&out_read, &out_write, &inherit, 0) ||
      !CreatePipe(&err_read, &err_write, &inherit, 0))
    throw std::runtime_error("CreatePipe failed");
  // Both ends were created inheritable. The child should get only the write ends, so the read ends
  // are taken back out.
  SetHandleInformation(out_read, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(err_read, HANDLE_FLAG_INHERIT, 0);
  HANDLE nul = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                           OPEN_EXISTING, 0, nullptr);

  std::wstring line;
  append_quoted(line, program.wstring());
  for (const auto& a : args) {
    line += L' ';
    append_quoted(line, wide(a));
  }
  std::wstring environment = environment_block(env);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = nul;
  startup.hStdOutput = out_write;
  startup.hStdError = err_write;
  PROCESS_INFORMATION process{};
  // CreateProcessW may write into the command line, hence the mutable line.data(). The environment
  // block is wide text, which CREATE_UNICODE_ENVIRONMENT has to announce.
  const BOOL started = CreateProcessW(program.wstring().c_str(), line.data(), nullptr, nullptr,
                                      TRUE, CREATE_UNICODE_ENVIRONMENT | CREATE_NO_WINDOW,
                                      environment.data(), nullptr, &startup, &process);
  // The child has its own copies by now. Keeping these open would leave read_all() waiting forever
  // after the child ends.
  CloseHandle(out_write);
  CloseHandle(err_write);
  CloseHandle(nul);
  if (!started) {
    CloseHandle(out_read);
    CloseHandle(err_read);
    throw std::runtime_error("cannot start " + program.string() + " (error " +
                             std::to_string(GetLastError()) + ")");
  }
  CloseHandle(process.hThread);

  RunResult result;
  // Both pipes are drained while the program runs; with either left unread, a program that fills
  // it would block until the time-out.
  std::thread err_reader([&] { result.err = read_all(err_read); });
  std::thread out_reader([&] { result.out = read_all(out_read); });
  const DWORD waited =
      WaitForSingleObject(process.hProcess, static_cast<DWORD>(timeout_seconds) * 1000);
  bool killed = false;
  if (waited != WAIT_OBJECT_0) {
    TerminateProcess(process.hProcess, 1);
    // Termination is asynchronous, so the process is waited for before its output is taken as
    // complete.
    WaitForSingleObject(process.hProcess, INFINITE);
    killed = true;
  }
  out_reader.join();
  err_reader.join();
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hProcess);
  CloseHandle(out_read);
  CloseHandle(err_read);
  result.exit_code = killed ? -1 : static_cast<int>(code);
  return result;
}

#else

namespace {

// The pointers lead into args and a per-thread string, so args must outlive the result and stay
// unchanged, and the next call on the same thread invalidates the first pointer.
std::vector<char*> as_argv(const std::filesystem::path& program, std::vector<std::string>& args) {
  std::vector<char*> argv;
  static thread_local std::string program_text;
  program_text = program.string();
  argv.push_back(program_text.data());
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  return argv;
}

// The test's environment with each NAME=VALUE of overrides put in place of NAME's entry.
std::vector<std::string> environment_with(const std::vector<std::string>& overrides) {
  // Unlike on Windows, names are compared with case. An override "APPDATA=/tmp/x" drops the
  // inherited APPDATA entry and is itself appended at the end.
  const auto name_of = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
  std::vector<std::string> result;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    const bool overridden = std::any_of(overrides.begin(), overrides.end(),
                                        [&](const auto& o) { return name_of(o) == name_of(text); });
    if (!overridden) result.push_back(text);
  }
  result.insert(result.end(), overrides.begin(), overrides.end());
  return result;
}

// Builds the null-terminated array that execve expects. It borrows the strings' storage, so texts
// must stay alive and unchanged while it is used.
std::vector<char*> as_pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (auto& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

std::string read_all(int fd) {
  std::string out;
  char buf[4096];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
  return out;
}

}  // namespace

std::filesystem::path built_program(const std::string& relative) {
  return std::filesystem::path(ORVANE_BINARY_DIR) / relative;
}
SimProcess::SimProcess(const std::filesystem::path& program, std::vector<std::string> args) {
  int out_pipe[2];
  // Close-on-exec keeps these ends out of other programs started meanwhile, which would otherwise
  // hold the pipe open. The copy that dup2 makes on standard output does not carry the flag, so
  // the simulator keeps that one.
  if (pipe2(out_pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  auto argv = as_argv(program, args);
  pid_ = fork();
  if (pid_ == 0) {
    // A test that dies (a sanitizer's abort) must not leave its simulators holding the test's
    // output open, or the test runner waits for them until its time-out.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    dup2(out_pipe[1], STDOUT_FILENO);
    close(out_pipe[0]);
    close(out_pipe[1]);
    execv(argv[0], argv.data());
    // Reached only when execv fails. _exit skips the exit handlers and buffered output copied from
    // the test; the parent then sees the pipe end without a line and throws.
    _exit(127);
  }
  close(out_pipe[1]);
  // Read the first line, waiting at most 20 s.
  std::string line;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (line.find('\n') == std::string::npos) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now())
                    .count();
    // The wait is recomputed from the fixed deadline for each byte, so output that trickles in
    // cannot stretch the limit.
    pollfd p{out_pipe[0], POLLIN, 0};
    if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0) break;
    char c;
    // One byte at a time, so that nothing after the first line is taken; the rest is left to the
    // draining thread.
    if (read(out_pipe[0], &c, 1) != 1) break;
    line.push_back(c);
  }
  // Keep draining the child's output so that it never blocks on a full pipe.
  std::thread([fd = out_pipe[0]] {
    char buf[4096];
    while (read(fd, buf, sizeof buf) > 0) {
    }
    close(fd);
  }).detach();
  auto colon = line.rfind(':');
  if (line.find("listening on") == std::string::npos || colon == std::string::npos) {
    // The destructor does not run for an object whose constructor throws, so the child must be
    // ended and reaped here.
    kill_now();
    throw std::runtime_error("simulator did not start: " + program.string() + " said: " + line);
  }
  port_ = std::stoi(line.substr(colon + 1));
}

void SimProcess::kill_now() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
}

SimProcess::~SimProcess() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  // Allows 200 checks 10 ms apart, about 2 seconds, for an orderly end before SIGKILL. The waitpid
  // that succeeds also reaps the child, so no zombie is left.
  for (int i = 0; i < 200; ++i) {
    if (waitpid(pid_, nullptr, WNOHANG) == pid_) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill_now();
}

RunResult run_program(const std::filesystem::path& program, const std::vector<std::string>& args_in,
                      const std::vector<std::string>& env, int timeout_seconds) {
  std::vector<std::string> args = args_in;
  int out_pipe[2], err_pipe[2];
  if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0)
    throw std::runtime_error("pipe failed");
  auto argv = as_argv(program, args);
  std::vector<std::string> environment = environment_with(env);
  std::vector<char*> envp = as_pointers(environment);
  // Between fork and exec the child only makes system calls: another thread of the test may
  // have held the allocator's or any other lock at the fork, and the child would wait forever.
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out_pipe[1], STDOUT_FILENO);
    dup2(err_pipe[1], STDERR_FILENO);
    int devnull = open("/dev/null", O_RDONLY);
    dup2(devnull, STDIN_FILENO);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  close(out_pipe[1]);
  close(err_pipe[1]);
  RunResult result;
  // Standard error needs its own reader while this thread reads standard output; otherwise a child
  // filling one pipe would block while the other is being read.
  std::thread err_reader([&] { result.err = read_all(err_pipe[0]); });
  std::thread killer([pid, timeout_seconds] {
    // With 120 seconds this makes 1200 checks 100 ms apart. A child that has ended but is not yet
    // reaped still answers signal 0, so the loop ends early only after the waitpid below.
    for (int i = 0; i < timeout_seconds * 10; ++i) {
      if (::kill(pid, 0) != 0) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ::kill(pid, SIGKILL);
  });
  result.out = read_all(out_pipe[0]);
  err_reader.join();
  int status = 0;
  // Must come before killer.join(): until the child is reaped, the killer would go on to its full
  // time limit.
  waitpid(pid, &status, 0);
  killer.join();
  close(out_pipe[0]);
  close(err_pipe[0]);
  // Death by a signal, the time-out's SIGKILL included, gives -1; a program that could not be
  // executed gives 127.
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

#endif

// Binding port 0 makes the system choose a port unused at that moment. The result is 0 when the
// bind fails.
int free_loopback_port() {
  const std::optional<LoopbackSocket> socket = LoopbackSocket::bind(0);
  return socket ? socket->local_port() : 0;
}

}  // namespace orvane::test
