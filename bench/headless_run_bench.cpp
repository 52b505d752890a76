// The headless run in-process, for the many-companies measurement of scripts/bench: the same
// run_once_headless as `orvane-agent --once`, but without the 1.1 s pauses between a company's
// exports, so that what is timed is the agent's own work. Never shipped: the agent always pauses.
// Usage: headless_run_bench DATA_FOLDER (holding config.ini). Prints the exit status and the
// CPU time; peak RSS is /usr/bin/time's.
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>

#include "app/log/activity_log.h"
#include "app/paths.h"
#include "sync/headless_run.h"
#include "sync/phase_pause.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::printf("headless_run_bench DATA_FOLDER: one headless run without pauses\n");
    return 0;
  }
  const std::filesystem::path folder = argv[1];
  const orvane::AppPaths paths{folder, folder, folder / "config.ini", folder / "orvane_agent.log"};
  orvane::ActivityLog log(paths.log_file);
  const auto wall = std::chrono::steady_clock::now();
  orvane::set_phase_pause([](std::chrono::milliseconds) {});
  const int status = orvane::run_once_headless(paths, log);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - wall).count();
  std::printf("status=%d wall_seconds=%.3f cpu_seconds=%.3f\n", status, seconds,
              static_cast<double>(std::clock()) / CLOCKS_PER_SEC);
  return status;
}
