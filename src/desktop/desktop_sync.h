#pragma once
// The desktop's company sync, without any widget: the desktop fills the host's hooks, tests
// fill them with a recorder. Its log lines are the desktop's words for the sync's events; where
// the sync stands goes to the window as plain values, which the window shows in its own texts
// and colours.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/configuration/config.h"
#include "app/configuration/shared_config.h"
#include "app/log/activity_log.h"
#include "app/tally_company.h"
#include "portal/portal_reply.h"
#include "sync/company_sync.h"
#include "sync/sync_progress.h"

namespace orvane::desktop {

struct DesktopSyncHost {
  SharedConfig* cfg = nullptr;          // the owner's current configuration object
  ActivityLog* activity_log = nullptr;  // the upload's own lines
  // Copies taken under the owner's lock: Tally's open companies, the portal's active companies.
  std::function<std::vector<TallyCompany>()> companies;
  std::function<std::vector<AssignedCompany>()> assigned;
  TaggedLog log_append;
  // Where the company's sync stands; posts to the UI thread and returns at once.
  std::function<void(const std::string& name, const SyncProgress& progress)> co_progress;
  const std::atomic<bool>* stop_flag = nullptr;  // set by Stop; only read here
  // On the sync worker, once a company completed, with its completion time; optional.
  std::function<void(const std::string& name, std::chrono::system_clock::time_point completed_at)>
      company_completed;
  // How long the company waits for a sync of another process (CompanySyncContext).
  std::chrono::milliseconds company_lock_wait = COMPANY_SYNC_LOCK_WAIT;
};

// Syncs one company, or, without a record, the first active company (or the single-account
// identity when none is active). Runs on a sync worker; never throws. False when the sync ended
// with an error (a failure, an upload the portal refused, no credentials); a company skipped
// because Tally does not have it open is no error.
bool sync_one_company(const DesktopSyncHost& host, const AssignedCompany* company);

}  // namespace orvane::desktop
