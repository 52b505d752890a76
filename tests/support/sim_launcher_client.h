#pragma once
// The Windows tests' side of tests/sim_launcher: the simulators are Linux programs of the Linux
// build, started and stopped on request by sim-launcher, whose address the test run puts in
// ORVANE_SIM_LAUNCHER (e.g. http://127.0.0.1:40123).
#include <filesystem>
#include <string>
#include <vector>

#include "support/sim_process.h"

namespace orvane::test {

struct LaunchedSim {
  long id = -1;
  int port = 0;
};

// Program paths are given relative to this build folder (the launcher finds them in the Linux
// build) or as absolute paths; Windows paths among the arguments are mapped to the Linux paths
// of the same files.
LaunchedSim launcher_start(const std::filesystem::path& program,
                           const std::vector<std::string>& args);
void launcher_stop(long id, bool at_once);
RunResult launcher_run(const std::filesystem::path& program, const std::vector<std::string>& args,
                       const std::vector<std::string>& env, int timeout_seconds);

}  // namespace orvane::test
