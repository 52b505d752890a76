#pragma once
// The headless run in-process (without the pauses) against the simulators of `sims`.
#include <string>

#include "support/sync_sims.h"
#include "sync/headless_run.h"
#include "tally/reply_spool.h"

namespace orvane::test {

struct InProcessRun {
  int status = -1;  // the run's exit status
  std::string log;  // the log lines this run added
};

InProcessRun run_headless_in_process(SyncSims& sims, const HeadlessRunOptions& options = {});

// The option in [agent] of sims' config.ini, or "(none)".
std::string stored_agent_value(const SyncSims& sims, const std::string& key);

}  // namespace orvane::test
