// Sync control: one sync at a time in the process, claimed by test-and-set of `syncing`; Sync
// All, Sync Now, Stop, Pause/Resume and the company sync with this window as its host.
#include <QLabel>
#include <QPushButton>
#include <cmath>

#include "desktop/orvane_app.h"
#include "sync/company_loop.h"
#include "sync/desktop_sync.h"

namespace orvane::desktop {
namespace {

const QString SYNC_RUNNING_TITLE = QStringLiteral("Sync running");
const QString SYNC_RUNNING_TEXT = QStringLiteral("A sync is already in progress.");

// A company's entry shows "Done ✓" this long before it goes back to "Idle".
constexpr int IDLE_RESET_MS = 3000;

// Sync All's line under the buttons, and its log line when a Stop ends it early.
class SyncAllProgress : public CompanyLoopReporter {
 public:
  explicit SyncAllProgress(OrvaneApp& app) : app_(app) {}

  void company_starting(std::size_t index, std::size_t total) override {
    const QString text =
        QStringLiteral("Syncing %1 of %2 %3…")
            .arg(index + 1)
            .arg(total)
            .arg(total == 1 ? QStringLiteral("company") : QStringLiteral("companies"));
    app_.post_to_ui([&app = app_, text] { app.lbl_sync_status->setText(text); });
  }
  void stopped_before_next() override {
    app_.log_append("Sync All stopped before next company.", "warn");
  }

 private:
  OrvaneApp& app_;
};

}  // namespace

void OrvaneApp::_toggle_pause() {
  paused = !paused;
  if (paused) {
    _pause_remaining = std::max(0, static_cast<int>(std::trunc(_next_sync.load() - now())));
    btn_pause->setText(QStringLiteral("▶  Resume"));
    log_append("Auto-sync paused. Click Resume to continue.", "warn");
  } else {
    _next_sync = now() + (_pause_remaining > 0 ? _pause_remaining : _interval_secs());
    _pause_remaining = 0;
    btn_pause->setText(QStringLiteral("⏸  Pause"));
    log_append("Auto-sync resumed.", "ok");
  }
}

void OrvaneApp::_sync_all() {
  if (syncing.load()) {
    show_info(SYNC_RUNNING_TITLE, SYNC_RUNNING_TEXT);
    return;
  }
  _start_sync_all_worker();
}

void OrvaneApp::_start_sync_all_worker() {
  start_worker([this] { _do_sync_all_thread(); });
}

CompanySyncStep OrvaneApp::sync_step() {
  // The desktop's company sync reports on the window; the loop's verdict is not shown.
  return [this](const ActiveCompany& company) {
    _sync_one_company(company.record);
    return true;
  };
}

bool OrvaneApp::claim_sync() {
  if (syncing.exchange(true)) return false;
  stop_flag = false;
  post_to_ui([this] {
    btn_sync_all->setEnabled(false);
    btn_stop->setEnabled(true);
  });
  return true;
}

void OrvaneApp::_do_sync_all_thread() {
  if (!claim_sync()) return;
  try {
    std::vector<ActiveCompany> work;
    {
      std::lock_guard lock(state_mutex);
      work = open_active_companies(assigned, companies);
    }
    SyncAllProgress progress(*this);
    sync_each_company(work, sync_step(), &stop_flag, progress);
  } catch (...) {
    // The worker ends here; the busy flag and the buttons are still released below.
  }
  post_to_ui([this] { lbl_sync_status->setText(QString()); });
  _sync_done();
}

void OrvaneApp::_do_sync_one(const AssignedCompany& company) {
  if (!claim_sync()) {
    post_to_ui([this] { show_info(SYNC_RUNNING_TITLE, SYNC_RUNNING_TEXT); });
    return;
  }
  try {
    CompanyLoopReporter quiet;  // one company: no line under the buttons
    sync_each_company({{company, {}}}, sync_step(), &stop_flag, quiet);
  } catch (...) {
    // As above: the end of the sync is still signalled.
  }
  _sync_done();
}

void OrvaneApp::_stop() {
  if (!syncing.load()) return;
  stop_flag = true;
  log_append("Stop requested — will halt after current operation…", "warn");
  post_to_ui([this] {
    btn_stop->setEnabled(false);
    btn_stop->setText(QStringLiteral("⏹  Stopping…"));
  });
}

void OrvaneApp::_sync_done() {
  syncing = false;
  post_to_ui([this] {
    btn_sync_all->setEnabled(true);
    btn_stop->setEnabled(false);
    btn_stop->setText(QStringLiteral("⏹  Stop"));
  });
}

void OrvaneApp::_company_completed(const std::string& name, const std::string& completed_at) {
  // The countdown reads the controller's clock, so the restart is measured on it too.
  _next_sync = now() + _interval_secs();
  const int delay = context_.idle_reset_ms >= 0 ? context_.idle_reset_ms : IDLE_RESET_MS;
  post_to_ui_after(delay, [this, name, completed_at] {
    _co_progress(name, 0, "Idle");
    const auto it = co_progress.find(name);
    if (it != co_progress.end() && it->second.last_sync_lbl)
      it->second.last_sync_lbl->setText(
          QStringLiteral("Last sync: %1").arg(QString::fromStdString(completed_at)));
  });
}

void OrvaneApp::_sync_one_company(const AssignedCompany& company) {
  DesktopSyncHost host;
  host.cfg = &cfg;
  host.config_file = context_.config_file;
  host.activity_log = context_.log;
  host.companies = [this] {
    std::lock_guard lock(state_mutex);
    return companies;
  };
  host.assigned = [this] {
    std::lock_guard lock(state_mutex);
    return assigned;
  };
  host.log_append = [this](std::string_view msg, std::string_view tag) { log_append(msg, tag); };
  host.co_progress = [this](const std::string& name, int pct, const std::string& status) {
    _co_progress(name, pct, status);
  };
  host.stop_flag = &stop_flag;
  host.company_completed = [this](const std::string& name, const std::string& completed_at) {
    _company_completed(name, completed_at);
  };
  host.pause = context_.sync_pause;
  sync_one_company(host, &company);
}

}  // namespace orvane::desktop
