// How long the desktop's UI thread is busy in one go, for scripts/bench: a timer due every 5 ms
// on the UI thread records how late it fires, which is how long something else held the thread.
// The desktop controller runs against the simulators named in DATA_FOLDER/config.ini: it connects
// by itself (the list of companies is timed from the portal's answer to the last entry shown),
// then presses Connect again, which replaces every entry; with --sync-all it then presses
// Sync All and waits for the sync to end.
// Usage: desktop_responsiveness_bench DATA_FOLDER [--sync-all]
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "app/log/activity_log.h"
#include "desktop/company_list.h"
#include "desktop/main_window.h"
#include "desktop/orvane_app.h"
#include "desktop/test_seams.h"
#include "sync/phase_pause.h"

namespace {

using orvane::desktop::CompanyList;

constexpr int kTickMs = 5;

// The longest gap between two timer ticks beyond the tick itself.
class BusyMeter {
 public:
  BusyMeter() {
    clock_.start();
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      const qint64 now = clock_.nsecsElapsed();
      if (last_ >= 0) longest_ = std::max(longest_, now - last_ - qint64{kTickMs} * 1'000'000);
      last_ = now;
    });
    timer_.start(kTickMs);
  }
  void reset() { longest_ = 0; }
  double longest_ms() const { return static_cast<double>(longest_) / 1e6; }

 private:
  QElapsedTimer clock_;
  QTimer timer_;
  qint64 last_ = -1;
  qint64 longest_ = 0;
};

QWidget* widget_named(const char* name) {
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (top->objectName() == QLatin1String(name)) return top;
    if (auto* found = top->findChild<QWidget*>(QString::fromLatin1(name))) return found;
  }
  return nullptr;
}

int shown_entries() {
  QWidget* list = widget_named("co_frame");
  if (!list) return 0;
  int n = 0;
  for (QWidget* child : list->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
    n += child->objectName() == QLatin1String("company_entry");
  return n;
}

const QLabel* status_line() {
  return static_cast<const QLabel*>(widget_named("lbl_status"));
}

bool is_connected() {
  const QLabel* status = status_line();
  return status && status->text().startsWith("TallyPrime Connected");
}

struct ListShown {
  int entries = 0;
  double ms = -1;  // from the portal's list to the last entry shown
};

// An entry of the list shown now, which a new list hides at once.
QPointer<QWidget> some_entry() {
  QWidget* list = widget_named("co_frame");
  return list ? list->findChild<QWidget*>(QStringLiteral("company_entry")) : nullptr;
}

// Waits for the connect under way to show its whole list, and then for the last render to run
// and be counted. `old_entry`: an entry of the last list, which must be gone from view first.
ListShown wait_for_list(QApplication& app, const std::atomic<qint64>& listed_at,
                        const QElapsedTimer& since_start, const QPointer<QWidget>& old_entry) {
  QElapsedTimer waited;
  waited.start();
  qint64 shown_at = -1;
  while (waited.elapsed() < 120'000) {
    app.processEvents(QEventLoop::WaitForMoreEvents, 50);
    const auto* list = qobject_cast<const CompanyList*>(widget_named("co_frame"));
    if (listed_at >= 0 && is_connected() && (!old_entry || old_entry->isHidden()) && list &&
        list->is_complete()) {
      shown_at = since_start.nsecsElapsed();
      break;
    }
  }
  for (int i = 0; i < 20; ++i) app.processEvents(QEventLoop::AllEvents, 10);
  const qint64 listed = listed_at;
  return {shown_entries(), shown_at < 0 || listed < 0 ? -1.0 : (shown_at - listed) / 1e6};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::printf("desktop_responsiveness_bench DATA_FOLDER [--sync-all]\n");
    return 0;
  }
  const std::filesystem::path folder = argv[1];
  const bool sync_all = argc > 2 && std::strcmp(argv[2], "--sync-all") == 0;
  QApplication app(argc, argv);
  orvane::ActivityLog log(folder / "orvane_agent.log");
  QElapsedTimer since_start;
  since_start.start();
  std::atomic<qint64> listed_at{-1};  // the portal's list has arrived
  std::atomic<qint64> sync_done_at{-1};
  orvane::desktop::AppContext context;
  context.config_file = folder / "config.ini";
  context.log_file = folder / "orvane_agent.log";
  context.log = &log;
  context.show_info = [](const QString&, const QString&) {};
  context.open_url = [](const QUrl&) {};
  orvane::set_phase_pause([](std::chrono::milliseconds) {});
  const orvane::TaggedLog log_tap = [&](std::string_view msg, std::string_view) {
    if (msg.starts_with("Portal active companies: ")) listed_at = since_start.nsecsElapsed();
    if (msg.starts_with("Sync complete")) sync_done_at = since_start.nsecsElapsed();
  };
  orvane::desktop::set_log_tap(&log_tap);
  orvane::desktop::OrvaneApp agent(std::move(context));
  agent.window()->show();
  BusyMeter meter;

  // The connect: until every entry of the portal's list is shown.
  const ListShown first = wait_for_list(app, listed_at, since_start, nullptr);
  std::printf("connect: entries=%d listed_to_shown_ms=%.1f ui_longest_busy_ms=%.1f\n",
              first.entries, first.ms, meter.longest_ms());
  // A connect again replaces every entry by a new one.
  meter.reset();
  listed_at = -1;
  const QPointer<QWidget> old_entry = some_entry();
  auto* connect = static_cast<QPushButton*>(widget_named("btn_connect"));
  if (!connect) return 1;
  connect->click();
  const ListShown again = wait_for_list(app, listed_at, since_start, old_entry);
  std::printf("connect again: entries=%d listed_to_shown_ms=%.1f ui_longest_busy_ms=%.1f\n",
              again.entries, again.ms, meter.longest_ms());
  if (sync_all) {
    meter.reset();
    auto* button = static_cast<QPushButton*>(widget_named("btn_sync_all"));
    if (!button) return 1;
    const qint64 pressed = since_start.nsecsElapsed();
    button->click();
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 1'800'000 && (sync_done_at < 0 || !button->isEnabled()))
      app.processEvents(QEventLoop::WaitForMoreEvents, 50);
    std::printf("sync all: seconds=%.1f ui_longest_busy_ms=%.1f\n",
                (since_start.nsecsElapsed() - pressed) / 1e9, meter.longest_ms());
  }
  agent.wait_for_workers(10'000);
  return 0;
}
