/*
 * Runs the syncs on workers and tells the window about them through signals posted to the UI
 * thread. A worker first claims the busy flag, walks its companies with sync_each_company,
 * collects the names that failed, then posts the outcome and releases the flag. The busy, stop and
 * next-sync values are atomics because workers and the UI thread share them; the pause state
 * belongs to the UI thread alone.
 */
#include "desktop/sync_controller.h"

#include <QTimer>
#include <cmath>

namespace orvane::desktop {
namespace {

// Sync All's progress under the buttons, and its log line when a Stop ends it early.
class SyncAllProgress : public CompanyLoopReporter {
 public:
  SyncAllProgress(const SyncServices& services, SyncController& controller)
      : services_(services), controller_(controller) {}

  void company_starting(std::size_t index, std::size_t total) override {
    // The capture binds to the controller itself, not to this reporter, which may be gone when the
    // posted call runs.
    services_.post_to_ui([&controller = controller_, index, total] {
      emit controller.syncAllProgressChanged(std::pair{index, total});
    });
  }
  void stopped_before_next() override {
    services_.log("Sync All stopped before next company.", "warn");
  }

 private:
  const SyncServices& services_;
  SyncController& controller_;
};

}  // namespace

SyncController::SyncController(SyncServices services, QObject* parent)
    : QObject(parent), services_(std::move(services)), tick_timer_(new QTimer(this)) {
  // Each tick arms the next one at its end, so ticks never pile up. The constructor does not start
  // the timer: the countdown moves from the first call of tick().
  tick_timer_->setSingleShot(true);
  connect(tick_timer_, &QTimer::timeout, this, &SyncController::tick);
  restart_countdown();
}

void SyncController::restart_countdown() {
  next_sync_ = services_.now() + services_.interval_secs();
}

void SyncController::tick() {
  if (paused_) {
    emit countdownChanged(std::nullopt);
  } else {
    // Fractions are cut off, so 0.9 seconds left already count as 0 and the sync is due.
    auto left = static_cast<long long>(std::trunc(next_sync_.load() - services_.now()));
    if (left <= 0) {
      // When a sync is still running, this turn is skipped and a whole new interval begins.
      if (!busy_.load()) start_sync_all();
      restart_countdown();
      left = services_.interval_secs();
    }
    emit countdownChanged(left);
  }
  tick_timer_->start(services_.countdown_step_ms);
}

void SyncController::toggle_pause() {
  paused_ = !paused_;
  if (paused_) {
    // Keeps the whole seconds left: with the next sync at 1000 and the time at 940.4, 59 are kept,
    // and a resume at 2000 sets the next sync to 2059. With 0 kept, a resume starts a whole
    // interval.
    pause_remaining_ =
        std::max(0, static_cast<int>(std::trunc(next_sync_.load() - services_.now())));
    emit pausedChanged(true);
    services_.log("Auto-sync paused. Click Resume to continue.", "warn");
  } else {
    next_sync_ =
        services_.now() + (pause_remaining_ > 0 ? pause_remaining_ : services_.interval_secs());
    pause_remaining_ = 0;
    emit pausedChanged(false);
    services_.log("Auto-sync resumed.", "ok");
  }
}

void SyncController::sync_all() {
  // Only an early answer for the user; claim() on the worker decides whether the sync may run.
  if (busy_.load()) {
    emit syncAlreadyRunning();
    return;
  }
  start_sync_all();
}

void SyncController::sync_company(const AssignedCompany& company) {
  // The company is copied into the call, since the worker may outlive the caller's reference.
  services_.start_worker([this, company] { run_sync_one(company); });
}

void SyncController::stop() {
  if (!busy_.load()) return;
  stop_ = true;
  services_.log("Stop requested — will halt after current operation…", "warn");
  post([this] { emit stopping(); });
}

void SyncController::start_sync_all() {
  services_.start_worker([this] { run_sync_all(); });
}

bool SyncController::claim() {
  // The exchange tests and sets in one step, so of two workers arriving together just one gets
  // true.
  if (busy_.exchange(true)) return false;
  stop_ = false;
  post([this] { emit busyChanged(true); });
  return true;
}

void SyncController::release() {
  busy_ = false;
  post([this] { emit busyChanged(false); });
}

// The returned step refers to `failed`, so the caller's vector must live until the loop has ended.
CompanySyncStep SyncController::sync_step(std::vector<std::string>& failed) {
  // The desktop's company sync reports on the window; the loop's verdict is not shown.
  return [this, &failed](const ActiveCompany& company) {
    const bool clean = services_.sync_company(company.record, stop_);
    // A company that a Stop cut short ended as the user asked.
    if (!clean && !stop_.load()) failed.push_back(company.record.name);
    return clean;
  };
}

void SyncController::report_failures(std::vector<std::string> failed) {
  if (failed.empty()) return;
  post([this, failed = std::move(failed)] { emit syncFailed(failed); });
}

void SyncController::run_sync_all() {
  if (!claim()) return;
  std::vector<std::string> failed;
  try {
    SyncAllProgress progress(services_, *this);
    sync_each_company(services_.sync_all_companies(), sync_step(failed), &stop_, progress);
  } catch (...) {
    // The worker ends here; the busy flag and the buttons are still released below.
  }
  // Posted calls run in order: the progress line is cleared first, then failures are told, and the
  // buttons change last.
  post([this] { emit syncAllProgressChanged(std::nullopt); });
  report_failures(std::move(failed));
  release();
}

void SyncController::run_sync_one(const AssignedCompany& company) {
  // Unlike Sync All's worker, which gives up silently, this one tells the user that a sync already
  // runs.
  if (!claim()) {
    post([this] { emit syncAlreadyRunning(); });
    return;
  }
  std::vector<std::string> failed;
  try {
    CompanyLoopReporter quiet;  // one company: no line under the buttons
    sync_each_company({{company, {}}}, sync_step(failed), &stop_, quiet);
  } catch (...) {
    // As above: the end of the sync is still signalled.
  }
  report_failures(std::move(failed));
  release();
}

}  // namespace orvane::desktop
