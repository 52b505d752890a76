#pragma once
// The headless run (`--once`): one sync of every company the portal activated, then return.
#include "app/activity_log.h"
#include "app/paths.h"
#include "sync/company_sync.h"

namespace orvane {

struct HeadlessRunOptions {
  PauseHook pause;  // optional; the real pauses when absent
};

// Loads config.ini afresh (a config.ini that cannot be read throws ConfigError to the caller),
// finds the companies through the portal's registry or the single-account identity, and syncs
// each in turn; one company's failure never ends the run.
void run_once_headless(const AppPaths& paths, ActivityLog& log,
                       const HeadlessRunOptions& options = {});

}  // namespace orvane
