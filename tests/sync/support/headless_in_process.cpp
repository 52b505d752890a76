/*
 * Runs the headless sync inside the test process and returns its status with only the log text
 * that run added; a second helper reads one [agent] option back from config.ini.
 */
#include "headless_in_process.h"

#include <filesystem>

#include "app/configuration/config.h"
#include "app/log/activity_log.h"
#include "app/paths.h"
#include "sync/headless_run.h"
#include "sync/support/no_phase_pauses.h"

namespace orvane::test {

InProcessRun run_headless_in_process(SyncSims& sims, const HeadlessRunOptions& options) {
  // A first run has no log file yet, so the cut below then starts at 0.
  const std::string before = std::filesystem::exists(sims.log_file()) ? sims.log_text() : "";
  InProcessRun run;
  {
    // The log and the pause override end with this block, before the file is read back.
    AppPaths paths{sims.app_dir(), sims.app_dir(), sims.config_file(), sims.log_file()};
    ActivityLog log(sims.log_file());
    const NoPhasePauses no_pauses;
    run.status = run_once_headless(paths, log, options);
  }
  run.log = sims.log_text().substr(before.size());
  return run;
}

std::string stored_agent_value(const SyncSims& sims, const std::string& key) {
  const Config cfg = load_cfg(sims.config_file());
  return cfg.has_option("agent", key) ? cfg.get("agent", key) : "(none)";
}

}  // namespace orvane::test
