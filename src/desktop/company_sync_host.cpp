// The company sync with this window as its host: progress bars, and "Idle" and the last-sync
// line after a completion.
#include "desktop/desktop_sync.h"
#include "desktop/main_window.h"
#include "desktop/orvane_app.h"
#include "desktop/sync_controller.h"
#include "desktop/test_seams.h"

namespace orvane::desktop {

// The countdown restarts at once on the calling thread, while the window's text waits for
// idle_reset_delay, so the last progress stays readable until then. The posted lambda outlives
// this call and therefore holds its own copies of the name and the time.
void OrvaneApp::company_completed(const std::string& name,
                                  std::chrono::system_clock::time_point completed_at) {
  sync_->restart_countdown();
  const auto delay = static_cast<int>(idle_reset_delay().count());
  post_to_ui_after(delay, [this, name, completed_at] { window_->show_synced(name, completed_at); });
}

bool OrvaneApp::sync_one_company_here(const AssignedCompany& company,
                                      const std::atomic<bool>& stop) {
  DesktopSyncHost host;
  host.cfg = &cfg_;
  host.activity_log = context_.log;
  // Asked anew at each call, so a connect that finishes during the sync is seen by the next call.
  host.companies = [this] { return connect_.results().open; };
  host.assigned = [this] { return connect_.results().active; };
  host.log_append = [this](std::string_view msg, std::string_view tag) { log_append(msg, tag); };
  host.co_progress = [this](const std::string& name, const SyncProgress& progress) {
    post_to_ui([this, name, progress] { window_->show_progress(name, progress); });
  };
  // The host keeps a pointer, so the caller's flag has to live until sync_one_company returns.
  host.stop_flag = &stop;
  host.company_completed = [this](const std::string& name,
                                  std::chrono::system_clock::time_point completed_at) {
    company_completed(name, completed_at);
  };
  return sync_one_company(host, &company);
}

}  // namespace orvane::desktop
