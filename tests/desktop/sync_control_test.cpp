#include <QPointer>
#include <QPushButton>
#include <chrono>

#include "desktop/main_window.h"
#include "desktop/qt_path.h"
#include "desktop/support/desktop_app_fixture.h"
#include "desktop/support/qt_app.h"
#include "desktop/test_seams.h"
#include "desktop/tray_icon.h"
#include "sync/watermark_key.h"

namespace orvane::test {
namespace {

// What a company's entry shows of its sync; the widgets are null when no entry shows it.
struct EntryView {
  QPointer<QLabel> status;
  QPointer<QLabel> last_sync;
  QPointer<QWidget> fill;  // the filled part of the bar
};

EntryView view_of(QWidget* entry) {
  if (!entry) return {};
  return {entry->findChild<QLabel*>(QStringLiteral("lbl_progress_status")),
          entry->findChild<QLabel*>(QStringLiteral("lbl_last_sync")),
          entry->findChild<QWidget*>(QStringLiteral("bar_fill"))};
}

int count_lines_starting(const std::vector<LoggedLine>& lines, const std::string& start) {
  int n = 0;
  for (const LoggedLine& line : lines) n += line.msg.rfind(start, 0) == 0;
  return n;
}

// Connect, Sync All and a second Connect during the sync: the threading test that also runs
// under ThreadSanitizer (./run tsan).
TEST_F(DesktopAppTest, ThreadsSyncAllDrivesTheBarsToDoneThenIdleAndStoresTheWatermarks) {
  start_sims({"--companies", "3", "--vouchers", "40"});
  sims->add_company("Acme Traders", 1001, true);
  sims->add_company("Müller's Café", 1002, true);
  build("voucher_batch_size = 15\n");
  wait_connected();
  clock = clock + 100;  // the countdown shows 03:20 unless a completion restarts it

  button("btn_sync_all")->click();
  // A connect may run beside a sync. It empties the portal's list while it asks again, so it
  // starts once the sync has taken its copy of the list.
  ASSERT_TRUE(wait_until([this] { return logged_containing("Syncing \"Acme Traders\""); }, 30000))
      << log_dump();
  button("btn_connect")->click();
  ASSERT_TRUE(wait_until(
      [this] {
        const EntryView acme = view_of(entry_of("Acme Traders"));
        return acme.status && acme.status->text() == "Done ✓";
      },
      30000))
      << log_dump();
  EntryView acme = view_of(entry_of("Acme Traders"));
  EXPECT_EQ(acme.fill->width(), 240);
  EXPECT_EQ(acme.fill->property("fill_colour").toString(), "#4ade80");
  ASSERT_TRUE(wait_sync_ended(30000));
  ASSERT_TRUE(wait_until(
      [this] {
        for (const char* name : {"Acme Traders", "Müller's Café"}) {
          const EntryView row = view_of(entry_of(QString::fromUtf8(name)));
          if (!row.status || row.status->text() != "Idle") return false;
          if (row.last_sync->text() == "Last sync: Never synced") return false;
        }
        return true;
      },
      10000))
      << log_dump();
  acme = view_of(entry_of("Acme Traders"));
  EXPECT_TRUE(acme.last_sync->text().startsWith("Last sync: "));
  EXPECT_EQ(acme.fill->width(), 0);
  EXPECT_EQ(count_lines_starting(logged(), "Sync complete ✓"), 2);
  for (const char* name : {"Acme Traders", "Müller's Café"})
    EXPECT_EQ(config_value(watermark_key(name)), sims->tally_max_alterid(name)) << name;
  // The countdown started again when the companies completed: a full interval from now.
  EXPECT_TRUE(wait_countdown("Next auto-sync in 05:00"))
      << label("lbl_next_lbl")->text().toStdString();
  EXPECT_TRUE(button("btn_sync_all")->isEnabled());
  EXPECT_FALSE(button("btn_stop")->isEnabled());
  EXPECT_EQ(button("btn_stop")->text(), "⏹  Stop");
  EXPECT_EQ(label("lbl_sync_status")->text(), "");
}

TEST_F(DesktopAppTest, ASyncedEntryShowsDoneForThreeSecondsThenIdle) {
  start_sims({"--companies", "1", "--vouchers", "5"});
  sims->add_company("Acme Traders", 1001, true);
  idle_reset = desktop::IDLE_RESET_DELAY;
  build();
  wait_connected();
  ASSERT_EQ(entries().size(), 1u);
  QLabel* status = child(entries()[0], "lbl_progress_status");
  child<QPushButton>(entries()[0], "btn_sync_now")->click();
  ASSERT_TRUE(wait_until([&] { return status->text() == "Done ✓"; }, 30000)) << log_dump();
  const auto done = std::chrono::steady_clock::now();
  ASSERT_TRUE(wait_until([&] { return status->text() == "Idle"; }, 10000));
  EXPECT_GE(std::chrono::steady_clock::now() - done, std::chrono::milliseconds(2500));
  EXPECT_TRUE(child(entries()[0], "lbl_last_sync")->text().startsWith("Last sync: "));
  EXPECT_NE(child(entries()[0], "lbl_last_sync")->text(), "Last sync: Never synced");
}

// A failed sync is told by the tray icon, once, while the window is not in front; a clean sync
// and a window that shows the failure itself get no notification.
TEST_F(DesktopAppTest, AFailedSyncIsToldByTheTrayOnlyWhenTheWindowIsNotInFront) {
  start_sims({"--companies", "3", "--vouchers", "10"});
  sims->add_company("Acme Traders", 1001, true);
  sims->add_company("Müller's Café", 1002, true);
  build();
  wait_connected();
  std::vector<std::pair<QString, QString>> notices;
  desktop::TrayIcon tray{
      app->window(),
      {},
      [] {},
      [&](const QString& title, const QString& text) { notices.emplace_back(title, text); }};
  app->set_tray_icon(&tray);
  const struct TrayGone {
    desktop::OrvaneApp* app;
    ~TrayGone() { app->set_tray_icon(nullptr); }
  } tray_gone{app.get()};
  QWidget* window = main_window();
  // Sync All, until it has ended: the last company has started and the busy flag is down.
  const auto sync_all_and_wait = [this] {
    const auto started_last = [this] {
      return count_lines_starting(logged(), "Syncing \"Müller's Café\"");
    };
    const int before = started_last();
    button("btn_sync_all")->click();
    ASSERT_TRUE(wait_until([&] { return started_last() > before; }, 30000)) << log_dump();
    ASSERT_TRUE(wait_sync_ended(60000));
    process_events();
  };

  window->hide();
  sync_all_and_wait();
  EXPECT_TRUE(notices.empty()) << "a clean sync";

  sims->portal_fault({{"fault", "status"}, {"target", "ingest"}, {"every", "1"}});
  window->show();
  window->activateWindow();
  ASSERT_TRUE(wait_until([window] { return window->isActiveWindow(); }));
  sync_all_and_wait();
  EXPECT_TRUE(notices.empty()) << "the window in front shows the failure itself";

  window->hide();
  sync_all_and_wait();
  ASSERT_EQ(notices.size(), 1u) << "one notification for the sync";
  EXPECT_EQ(notices[0].first, "Orvane Agent — sync failed");
  EXPECT_EQ(notices[0].second,
            QStringLiteral("Acme Traders, Müller's Café did not sync. Details in the log: %1")
                .arg(desktop::qt_path(dir / "orvane_agent.log")));
}

TEST_F(DesktopAppTest, StopBetweenVoucherBatchesLeavesTheWatermark) {
  start_sims({"--companies", "1", "--vouchers", "50"});
  sims->add_company("Acme Traders", 1001, true);
  build("voucher_batch_size = 10\n");
  wait_connected();
  // Uploads: ledgers, stock items, then the voucher batches; the second batch is held.
  sims->portal_fault(
      {{"fault", "stall"}, {"target", "ingest"}, {"nth", "4"}, {"stall_seconds", "2"}});

  button("btn_sync_all")->click();
  ASSERT_TRUE(wait_until([this] { return logged_containing("Batch 1/"); }, 30000));
  button("btn_stop")->click();
  EXPECT_TRUE(logged_line("Stop requested — will halt after current operation…", "warn"));
  process_events();
  EXPECT_EQ(button("btn_stop")->text(), "⏹  Stopping…");
  EXPECT_FALSE(button("btn_stop")->isEnabled());
  ASSERT_TRUE(wait_sync_ended(30000));
  process_events();

  EXPECT_TRUE(logged_containing("Stopped after batch")) << log_dump();
  EXPECT_EQ(config_value(watermark_key("Acme Traders")), "");
  EXPECT_FALSE(logged_containing("Sync All stopped before next company."));  // the only one
  EXPECT_EQ(button("btn_stop")->text(), "⏹  Stop");
  EXPECT_FALSE(button("btn_stop")->isEnabled());
  EXPECT_TRUE(button("btn_sync_all")->isEnabled());
}

TEST_F(DesktopAppTest, ASyncAskedForWhileOneRunsShowsTheBoxAndDoesNotStart) {
  start_sims({"--companies", "1", "--vouchers", "10"});
  sims->add_company("Acme Traders", 1001, true);
  const double opened = clock.load();  // the countdown's five minutes start here
  build();
  wait_connected();
  sims->portal_fault({{"fault", "stall"}, {"target", "ingest"}, {"stall_seconds", "1.5"}});

  clock = opened + 100;
  button("btn_sync_all")->click();
  ASSERT_TRUE(wait_until([this] { return !button("btn_sync_all")->isEnabled(); }));
  EXPECT_TRUE(button("btn_stop")->isEnabled());
  // Sync Now stays on while a sync runs; each click is told that one runs.
  QPushButton* sync_now = child<QPushButton>(entries().at(0), "btn_sync_now");
  EXPECT_TRUE(sync_now->isEnabled());
  sync_now->click();
  sync_now->click();
  ASSERT_TRUE(wait_until([this] { return info_boxes().size() == 2; }));
  for (const auto& [title, text] : info_boxes()) {
    EXPECT_EQ(title, "Sync running");
    EXPECT_EQ(text, "A sync is already in progress.");
  }
  // The countdown running out during the sync skips that auto-sync and starts a new interval.
  ASSERT_TRUE(wait_countdown("Next auto-sync in 03:20"));
  clock = opened + 300 + 0.2;
  EXPECT_TRUE(wait_countdown("Next auto-sync in 05:00"))
      << label("lbl_next_lbl")->text().toStdString();

  ASSERT_TRUE(wait_sync_ended(30000));
  EXPECT_EQ(count_lines_starting(logged(), "Syncing \"Acme Traders\""), 1);
}

TEST_F(DesktopAppTest, PauseKeepsTheRemainderAndResumeRestoresIt) {
  const double opened = clock.load();  // the countdown's five minutes start here
  build("interval_min = 5\n", false);
  clock = clock + 0.5;
  EXPECT_TRUE(wait_countdown("Next auto-sync in 04:59"));

  // The clicks come between two steps of the countdown: no event runs between them and the
  // clock's change.
  clock = opened + 300 - 150.7;  // 2:30 left
  button("btn_pause")->click();
  EXPECT_EQ(button("btn_pause")->text(), "▶  Resume");
  EXPECT_TRUE(logged_line("Auto-sync paused. Click Resume to continue.", "warn"));
  EXPECT_TRUE(wait_countdown("Auto-sync paused ⏸"));

  clock = clock + 600;  // ten minutes later: the remainder still waits
  button("btn_pause")->click();
  EXPECT_EQ(button("btn_pause")->text(), "⏸  Pause");
  EXPECT_TRUE(logged_line("Auto-sync resumed.", "ok"));
  EXPECT_TRUE(wait_countdown("Next auto-sync in 02:30"));

  // Paused in the very second it ran out: resume gives a full interval.
  clock = clock + 150 + 0.4;
  button("btn_pause")->click();
  clock = clock + 30;
  button("btn_pause")->click();
  EXPECT_TRUE(wait_countdown("Next auto-sync in 05:00"));
}

// The sync controller alone, with what it emits recorded in order; the countdown and Sync All's
// line are left out.
class RecordedSignals {
 public:
  explicit RecordedSignals(desktop::SyncController& controller) {
    using desktop::SyncController;
    QObject::connect(&controller, &SyncController::busyChanged,
                     [this](bool busy) { calls.push_back(busy ? "busy" : "idle"); });
    QObject::connect(&controller, &SyncController::stopping,
                     [this] { calls.push_back("stopping"); });
    QObject::connect(&controller, &SyncController::pausedChanged,
                     [this](bool paused) { calls.push_back(paused ? "paused" : "resumed"); });
    QObject::connect(&controller, &SyncController::syncAlreadyRunning,
                     [this] { calls.push_back("running"); });
    QObject::connect(&controller, &SyncController::syncFailed,
                     [this](const std::vector<std::string>&) { calls.push_back("failed"); });
  }
  RecordedSignals(const RecordedSignals&) = delete;
  RecordedSignals& operator=(const RecordedSignals&) = delete;

  std::vector<std::string> calls;
};

TEST(SyncControllerTest, StopWhileNothingRunsChangesNothing) {
  std::vector<std::string> lines;
  desktop::SyncServices services;
  services.now = [] { return 1000.0; };
  services.interval_secs = [] { return 300; };
  services.log = [&](std::string_view msg, std::string_view) { lines.emplace_back(msg); };
  services.start_worker = [](std::function<void()> fn) { fn(); };
  services.post_to_ui = [](std::function<void()> fn) { fn(); };
  services.sync_all_companies = [] {
    ActiveCompany company;
    company.record.name = "Acme Traders";
    return std::vector<ActiveCompany>{company};
  };
  std::vector<bool> stop_seen;
  services.sync_company = [&](const AssignedCompany&, const std::atomic<bool>& stop) {
    stop_seen.push_back(stop.load());
    return true;
  };
  desktop::SyncController controller(std::move(services), nullptr);
  RecordedSignals recorded(controller);

  controller.stop();
  EXPECT_TRUE(lines.empty());
  EXPECT_TRUE(recorded.calls.empty());

  controller.sync_all();  // the Stop before it does not end the next sync
  EXPECT_EQ(stop_seen, std::vector<bool>{false});
  EXPECT_EQ(recorded.calls, (std::vector<std::string>{"busy", "idle"}));
}

}  // namespace
}  // namespace orvane::test
