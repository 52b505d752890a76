// A headless run started by hand shows its log lines on the terminal it was started from, as it
// writes them; with standard output not a terminal (the scheduler, a pipe) it prints nothing.
// Serial: the headless run binds the fixed guard port.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "app/exit_status.h"
#include "support/file_io.h"
#include "support/sync_sims.h"

extern char** environ;

namespace orvane {
namespace {

struct TerminalRun {
  int exit_code = -1;
  std::string screen;  // everything the program wrote to its terminal
};

// Runs the agent on a fresh pseudo-terminal in raw mode, so that the terminal passes its bytes
// unchanged, and reads until the program closes it; killed after 120 s.
TerminalRun run_agent_on_a_terminal(const std::vector<std::string>& args,
                                    const std::filesystem::path& appdata) {
  const std::string program = test::built_program("orvane-agent").string();
  std::vector<std::string> env_text{"APPDATA=" + appdata.string()};
  for (char** e = environ; *e; ++e)
    if (std::string_view(*e).rfind("APPDATA=", 0) != 0) env_text.emplace_back(*e);
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (auto& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);

  termios raw{};
  cfmakeraw(&raw);
  int master = -1;
  const pid_t pid = forkpty(&master, nullptr, &raw, nullptr);
  if (pid == 0) {
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  TerminalRun run;
  if (pid < 0) {
    ADD_FAILURE() << "forkpty failed: " << std::strerror(errno);
    return run;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  char buffer[4096];
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, 1000) <= 0) continue;
    const ssize_t n = read(master, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // EIO: the program closed its side of the terminal
    run.screen.append(buffer, static_cast<std::size_t>(n));
  }
  if (std::chrono::steady_clock::now() >= deadline) {
    kill(pid, SIGKILL);
    ADD_FAILURE() << "the agent did not end within 120 s";
  }
  int status = 0;
  waitpid(pid, &status, 0);
  close(master);
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

class TerminalOutput : public ::testing::Test {
 protected:
  TerminalOutput() : sims_({"--companies", "1", "--vouchers", "120"}) {
    sims_.add_company("Acme Traders", 101);
    sims_.write_config({{"voucher_batch_size", "50"}});
  }
  test::SyncSims sims_;
};

TEST_F(TerminalOutput, RunOnATerminalShowsEachLogLineAsTheFileHoldsIt) {
  const TerminalRun run = run_agent_on_a_terminal({"--once"}, sims_.appdata());
  EXPECT_EQ(run.exit_code, 0) << run.screen;
  const std::string log = sims_.log_text();
  EXPECT_NE(log.find("=== Headless sync started"), std::string::npos) << log;
  EXPECT_NE(log.find("Vouchers batch 3/3"), std::string::npos) << log;
  EXPECT_EQ(run.screen, log);
}

TEST_F(TerminalOutput, RunIntoAPipeStaysSilent) {
  const test::RunResult run = sims_.run_agent_once();
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
  EXPECT_NE(sims_.log_text().find("=== Headless sync complete ==="), std::string::npos);
}

// A fault that stops the run reaches the person too, once, with its exit status.
TEST_F(TerminalOutput, ConfigurationErrorOnATerminalIsShownOnce) {
  test::write_file(sims_.config_file(), "[agent]\nbroken line\n");
  const TerminalRun run = run_agent_on_a_terminal({"--once"}, sims_.appdata());
  EXPECT_EQ(run.exit_code, exit_status::not_configured);
  const std::size_t first = run.screen.find("config.ini line 2");
  ASSERT_NE(first, std::string::npos) << run.screen;
  EXPECT_EQ(run.screen.find("config.ini line 2", first + 1), std::string::npos) << run.screen;
  EXPECT_NE(run.screen.find("[ERROR]"), std::string::npos) << run.screen;
}

}  // namespace
}  // namespace orvane
