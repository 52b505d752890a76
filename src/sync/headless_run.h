#pragma once
// The headless run (`--once`): one sync of every company the portal activated, then return.
#include "app/log/activity_log.h"
#include "app/paths.h"
#include "sync/company_sync.h"

namespace orvane {

struct HeadlessRunOptions {
  std::size_t spool_threshold = DEFAULT_SPOOL_THRESHOLD;  // CompanySyncContext::spool_threshold
  // How long the whole run waits for company_sync.lock, all companies together: a scheduled run
  // must end within the task's limit however many companies find the lock held.
  std::chrono::milliseconds company_lock_wait = COMPANY_SYNC_LOCK_WAIT;
};

// Loads config.ini afresh (a config.ini that exists but cannot be read, or is not valid, throws
// ConfigError to the caller), finds the companies through the portal's registry or the
// single-account identity, and syncs each in turn; one company's failure never ends the run.
// Returns the exit status: exit_status::synced only when every company synced cleanly,
// not_configured when there was nothing to sync, sync_failed otherwise (a company that failed or
// had an upload refused, one the portal sent without credentials, or the registry failing).
int run_once_headless(const AppPaths& paths, ActivityLog& log,
                      const HeadlessRunOptions& options = {});

}  // namespace orvane
