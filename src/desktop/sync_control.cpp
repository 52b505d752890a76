// The window's side of a sync: what the sync controller shows on it, and the company sync with
// this window as its host (progress bars, "Idle" and the last-sync line after a completion).
#include <QLabel>
#include <QPushButton>

#include "desktop/main_window.h"
#include "desktop/orvane_app.h"
#include "desktop/sync_controller.h"
#include "desktop/tray_icon.h"
#include "sync/desktop_sync.h"

namespace orvane::desktop {
namespace {

// A company's entry shows "Done ✓" this long before it goes back to "Idle".
constexpr int IDLE_RESET_MS = 3000;

// Pads with a leading zero to at least two digits: 5 gives "05", while 125 stays "125".
QString two_digits(long long n) {
  return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

}  // namespace

// Sync All and Stop are enabled in opposition. The Stop label is put back only when the sync ends,
// so it keeps reading "Stopping…" from the request until the worker has let go.
void OrvaneApp::show_busy(bool busy) {
  btn_sync_all->setEnabled(!busy);
  btn_stop->setEnabled(busy);
  if (!busy) btn_stop->setText(QStringLiteral("⏹  Stop"));
}

void OrvaneApp::show_stopping() {
  btn_stop->setEnabled(false);
  btn_stop->setText(QStringLiteral("⏹  Stopping…"));
}

void OrvaneApp::show_paused(bool paused) {
  btn_pause->setText(paused ? QStringLiteral("▶  Resume") : QStringLiteral("⏸  Pause"));
}

void OrvaneApp::show_countdown(std::optional<long long> seconds_left) {
  if (!seconds_left) {
    lbl_next_lbl->setText(QStringLiteral("Auto-sync paused ⏸"));
    return;
  }
  const long long left = *seconds_left;
  // Minutes are not split into hours: 3725 seconds left show as "62:05".
  lbl_next_lbl->setText(
      QStringLiteral("Next auto-sync in %1:%2").arg(two_digits(left / 60), two_digits(left % 60)));
}

void OrvaneApp::show_sync_all_progress(std::optional<std::pair<std::size_t, std::size_t>> at) {
  if (!at) {
    lbl_sync_status->setText(QString());
    return;
  }
  // The index counts from 0 and the label from 1: the pair (0, 3) reads "Syncing 1 of 3
  // companies…".
  const auto [index, total] = *at;
  lbl_sync_status->setText(
      QStringLiteral("Syncing %1 of %2 %3…")
          .arg(index + 1)
          .arg(total)
          .arg(total == 1 ? QStringLiteral("company") : QStringLiteral("companies")));
}

void OrvaneApp::show_sync_running() {
  show_info(QStringLiteral("Sync running"), QStringLiteral("A sync is already in progress."));
}

void OrvaneApp::show_sync_failed(const std::vector<std::string>& companies) {
  // In front, the window shows the same: the companies' entries say "Error".
  const bool in_front = root->isVisible() && !root->isMinimized() && root->isActiveWindow();
  // Without a tray icon nothing more is shown here.
  if (tray_ && !in_front) tray_->show_sync_failure(companies, context_.log_file);
}

// Restarts the auto-sync countdown at once, so the next automatic run is a whole interval after
// the latest completion. The entry itself changes only later, through a posted call, so no widget
// is touched directly here.
void OrvaneApp::company_completed(const std::string& name, const std::string& completed_at) {
  sync_->restart_countdown();
  // A negative idle_reset_ms stands for the default; 0 is taken as set and resets without a wait.
  const int delay = context_.idle_reset_ms >= 0 ? context_.idle_reset_ms : IDLE_RESET_MS;
  // The strings are captured by copy, because the call runs long after the references have ended.
  post_to_ui_after(delay, [this, name, completed_at] {
    show_progress(name, 0, "Idle");
    // The entry is looked up when the delay has passed, not before it, since it may be gone from
    // the map by then.
    const auto it = co_progress.find(name);
    if (it != co_progress.end() && it->second.last_sync_lbl)
      it->second.last_sync_lbl->setText(
          QStringLiteral("Last sync: %1").arg(QString::fromStdString(completed_at)));
  });
}

// Fills a host whose callbacks lead back into this window and runs the sync on the calling thread
// until it ends. The host lives on this stack frame and holds the address of the stop flag, so
// neither may be used after the return.
bool OrvaneApp::sync_one_company_here(const AssignedCompany& company,
                                      const std::atomic<bool>& stop) {
  DesktopSyncHost host;
  host.cfg = &cfg;
  host.config_file = context_.config_file;
  host.activity_log = context_.log;
  // Both lists are asked for anew on each call, so the sync gets the results as they stand at that
  // moment.
  host.companies = [this] { return connect_.results().open; };
  host.assigned = [this] { return connect_.results().active; };
  host.log_append = [this](std::string_view msg, std::string_view tag) { log_append(msg, tag); };
  host.co_progress = [this](const std::string& name, int pct, const std::string& status) {
    show_progress(name, pct, status);
  };
  host.stop_flag = &stop;
  host.company_completed = [this](const std::string& name, const std::string& completed_at) {
    company_completed(name, completed_at);
  };
  host.pause = context_.sync_pause;
  return sync_one_company(host, &company);
}

}  // namespace orvane::desktop
