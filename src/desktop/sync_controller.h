#pragma once
// The sync controller: one sync at a time in the process (the busy flag, taken by
// test-and-set), Sync All, Sync Now, Stop, Pause/Resume and the auto-sync countdown. It decides
// and emits what is to be shown; the window shows it.
#include <QObject>
#include <atomic>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/log/activity_log.h"
#include "sync/company_loop.h"

class QTimer;

namespace orvane::desktop {

// What the controller needs from the agent around it.
struct SyncServices {
  std::function<double()> now;         // wall-clock seconds
  std::function<int()> interval_secs;  // the auto-sync interval in effect
  int countdown_step_ms = 1000;        // how often the countdown moves on
  TaggedLog log;
  std::function<void(std::function<void()>)> start_worker;
  std::function<void(std::function<void()>)> post_to_ui;
  // The companies Sync All takes, copied under their owner's lock.
  std::function<std::vector<ActiveCompany>()> sync_all_companies;
  // One company's sync, on a worker; it reads the stop flag at its checkpoints. False when it
  // ended with an error.
  std::function<bool(const AssignedCompany&, const std::atomic<bool>& stop)> sync_company;
};

class SyncController : public QObject {
  Q_OBJECT

 public:
  SyncController(SyncServices services, QObject* parent);

  // The buttons and the countdown; UI thread.
  void sync_all();
  void sync_company(const AssignedCompany& company);
  void stop();
  void toggle_pause();
  // One second of the countdown: shows what is left and, when it ran out, starts Sync All
  // unless a sync runs, and a new interval.
  void tick();

  // The countdown starts a whole interval from now. Safe from any thread.
  void restart_countdown();
  // The program ends: running syncs stop at their next checkpoint, without a log line.
  void stop_on_exit() { stop_ = true; }

  // Every signal is emitted on the UI thread.
 signals:
  // A sync runs (Sync All off, Stop on) or ended (the other way round, Stop as it was).
  void busyChanged(bool busy);
  void stopping();
  void pausedChanged(bool paused);
  // The seconds to the next auto-sync; none while paused.
  void countdownChanged(std::optional<long long> seconds_left);
  // Sync All is at company `index` (from 0) of `total`; none once it ended.
  void syncAllProgressChanged(std::optional<std::pair<std::size_t, std::size_t>> at);
  // A sync was asked for while one runs.
  void syncAlreadyRunning();
  // A sync ended and these companies (at least one) ended it with an error.
  void syncFailed(const std::vector<std::string>& companies);

 private:
  void start_sync_all();
  void run_sync_all();
  void run_sync_one(const AssignedCompany& company);
  // Takes the busy flag by test-and-set; when it was free, clears a Stop request and shows the
  // sync as running. False when a sync already runs.
  bool claim();
  void release();
  // Syncs through the services; the companies that end with an error, other than by a Stop,
  // are added to `failed`.
  CompanySyncStep sync_step(std::vector<std::string>& failed);
  // After a sync: tells which companies failed, if any. Any thread.
  void report_failures(std::vector<std::string> failed);
  void post(std::function<void()> fn) const { services_.post_to_ui(std::move(fn)); }

  SyncServices services_;
  QTimer* tick_timer_;
  std::atomic<bool> busy_{false};
  std::atomic<bool> stop_{false};
  std::atomic<double> next_sync_{0.0};
  bool paused_ = false;      // UI thread
  int pause_remaining_ = 0;  // UI thread
};

}  // namespace orvane::desktop
