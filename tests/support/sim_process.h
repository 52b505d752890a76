#pragma once
// Starts one of our simulators (or the agent) as a child process for a test and stops it at
// the end. Every simulator takes "--port 0" and prints "listening on http://127.0.0.1:PORT" as
// its first line on standard output once it accepts connections.
// On Windows (under Wine) only the agent and the tests are Windows programs: a program without
// ".exe" (the simulators, python3) is started by the Linux build's sim-launcher, whose address
// the test run hands over in ORVANE_SIM_LAUNCHER (see sim_launcher_client.h).
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace orvane::test {

// Path of a program built in this build tree, e.g. built_program("sim/tally-sim/tally-sim");
// on Windows with ".exe" when this build made it.
std::filesystem::path built_program(const std::string& relative);

class SimProcess {
 public:
  // Starts the program with the arguments and waits (up to 20 s) for its "listening on" line.
  SimProcess(const std::filesystem::path& program, std::vector<std::string> args);
  ~SimProcess();  // SIGTERM, then SIGKILL after 2 s
  SimProcess(const SimProcess&) = delete;
  SimProcess& operator=(const SimProcess&) = delete;

  int port() const { return port_; }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  pid_t pid() const { return pid_; }  // on Windows the sim-launcher's number for it
  void kill_now();                    // SIGKILL at once (fault injection)

 private:
  pid_t pid_ = -1;
  int port_ = 0;
};

struct RunResult {
  int exit_code = -1;  // -1 when killed by a signal
  std::string out;
  std::string err;
};

// Runs a program to its end with extra environment variables ("NAME=value").
RunResult run_program(const std::filesystem::path& program, const std::vector<std::string>& args,
                      const std::vector<std::string>& env = {}, int timeout_seconds = 120);

// A TCP port on 127.0.0.1 that was free a moment ago.
int free_loopback_port();

}  // namespace orvane::test
