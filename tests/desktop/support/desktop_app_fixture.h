#pragma once
// The desktop agent's controller against tally-sim and portal-sim on loopback, with a clock,
// information boxes, a browser and a log that the test records. The simulators start only when
// a test asks for them.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "app/log/activity_log.h"
#include "desktop/orvane_app.h"
#include "support/sync_sims.h"
#include "support/temp_dir.h"
#include "sync/support/no_phase_pauses.h"

namespace orvane::test {

struct LoggedLine {
  std::string msg;
  std::string tag;
};

class DesktopAppTest : public ::testing::Test {
 protected:
  DesktopAppTest();
  ~DesktopAppTest() override;

  // tally-sim with the arguments after "--port 0", portal-sim with the user "tester".
  void start_sims(std::vector<std::string> tally_args);

  // config.ini with the simulators' addresses (or an address where nothing listens) and,
  // unless `with_master` is false, the master credentials; then the extra lines; then the
  // controller.
  void build(const std::string& extra_lines = "", bool with_sims = true, bool with_master = true);
  // Every logged line, for failure messages.
  std::string log_dump() const;
  // Waits for the connect that the controller starts by itself, or that Connect started, and
  // for the company list it rendered to be shown whole.
  void wait_connected();
  std::string config_value(const std::string& option) const;
  // Waits until no sync runs: Sync All is enabled again once a sync has ended. Call it once the
  // sync has started (e.g. its first log line is in).
  bool wait_sync_ended(int timeout_ms);
  // Waits until the auto-sync line shows `text`.
  bool wait_countdown(const QString& text);

  std::vector<LoggedLine> logged() const;
  bool logged_line(const std::string& msg, const std::string& tag) const;
  bool logged_containing(const std::string& part) const;
  std::vector<std::pair<QString, QString>> info_boxes() const;

  // The rendered entries' widgets, in display order.
  std::vector<QWidget*> entries() const;
  // The rendered entry of the company of that name; null when none shows it.
  QWidget* entry_of(const QString& name) const;
  template <class W = QLabel>
  W* child(QWidget* parent, const char* name) const {
    W* widget = parent->findChild<W*>(QString::fromLatin1(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
  }
  QString status_text() const;
  // The agent's main window, found as the user sees it: the top-level window of that name.
  QWidget* main_window() const;
  // The main window's widgets by object name.
  QPushButton* button(const char* name) const { return child<QPushButton>(main_window(), name); }
  QLabel* label(const char* name) const { return child(main_window(), name); }
  // The frame of the company list, which holds the entries and the notes under them.
  QWidget* company_frame() const { return child<QWidget>(main_window(), "co_frame"); }

  TempDir dir;
  std::atomic<double> clock{2'000'000.0};
  // The delay before a synced entry shows "Idle" again, short for the tests;
  // desktop::IDLE_RESET_DELAY: the window's own. Read by build().
  std::chrono::milliseconds idle_reset{400};
  // The countdown moves on this often, so that a clock the test sets shows at once.
  int countdown_step_ms = 20;
  std::unique_ptr<SyncSims> sims;
  std::vector<QUrl> opened_urls;
  std::unique_ptr<ActivityLog> log;
  std::unique_ptr<desktop::OrvaneApp> app;

 private:
  NoPhasePauses no_pauses_;
  mutable std::mutex mutex_;
  std::vector<LoggedLine> lines_;
  std::vector<std::pair<QString, QString>> boxes_;
  TaggedLog log_tap_;  // records every line the app logs
};

}  // namespace orvane::test
