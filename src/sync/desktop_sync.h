#pragma once
// The desktop flavour of the company sync (`_sync_one_company`), without any widget: the main
// window fills the host's hooks, tests fill them with a recorder.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/activity_log.h"
#include "app/config.h"
#include "app/tally_company.h"
#include "portal/portal_reply.h"
#include "sync/company_sync.h"

namespace orvane {

struct DesktopSyncHost {
  SharedConfig* cfg = nullptr;  // the owner's current configuration object
  std::filesystem::path config_file;
  ActivityLog* activity_log = nullptr;  // the upload's own lines
  // Copies taken under the owner's lock: Tally's open companies, the portal's active companies.
  std::function<std::vector<TallyCompany>()> companies;
  std::function<std::vector<AssignedCompany>()> assigned;
  TaggedLog log_append;
  ProgressHook co_progress;                      // posts to the UI thread, returns at once
  const std::atomic<bool>* stop_flag = nullptr;  // set by Stop; only read here
  std::function<void(std::chrono::system_clock::time_point)> set_next_sync;
  std::function<long long()> interval_secs;
  // Runs fn on the UI thread after the given delay.
  std::function<void(std::chrono::milliseconds, std::function<void()>)> post_to_ui_after;
  // On the UI thread: sets the company entry's last-sync line, if that entry still exists.
  std::function<void(const std::string& name, const std::string& text)> set_last_sync_label;
  PauseHook pause;  // optional; sleeps when absent
};

// The idle reset comes this long after a company completed.
inline constexpr std::chrono::milliseconds IDLE_RESET_DELAY{3000};

// Syncs one company, or, without a record, the first active company (or the single-account
// identity when none is active). Runs on a sync worker; never throws.
void sync_one_company(const DesktopSyncHost& host, const AssignedCompany* company);

}  // namespace orvane
