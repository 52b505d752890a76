/*
 * Builds a complete desktop controller for a test, with its surroundings replaced by things the
 * test can set or read. The constructor hooks into the log, start_sims() optionally starts the
 * simulators, and build() writes config.ini and creates the controller, so they must come in that
 * order. Log lines and information boxes are gathered under one mutex, and readers get copies. The
 * wait functions process events until the window shows the state a test needs.
 */
#include "desktop/support/desktop_app_fixture.h"

#include <QApplication>

#include "app/configuration/config.h"
#include "desktop/company_list.h"
#include "desktop/support/qt_app.h"
#include "desktop/test_seams.h"
#include "support/file_io.h"

namespace orvane::test {

// The tap takes the lock because lines may be logged from worker threads while a test reads them.
// It is installed before build(), so the controller's first lines are recorded too.
DesktopAppTest::DesktopAppTest()
    : log_tap_([this](std::string_view msg, std::string_view tag) {
        std::lock_guard lock(mutex_);
        lines_.push_back({std::string(msg), std::string(tag)});
      }) {
  desktop::set_log_tap(&log_tap_);
}

DesktopAppTest::~DesktopAppTest() {
  app.reset();  // its workers end before the simulators go, and before the seams are put back
  // The log keeps a pointer to `log_tap_`, so it must be cleared before that member is destroyed.
  // The idle delay is shared by the whole process and is put back for the next test.
  desktop::set_log_tap(nullptr);
  desktop::set_idle_reset_delay(desktop::IDLE_RESET_DELAY);
}

void DesktopAppTest::start_sims(std::vector<std::string> tally_args) {
  sims = std::make_unique<SyncSims>(std::move(tally_args));
}

void DesktopAppTest::build(const std::string& extra_lines, bool with_sims, bool with_master) {
  std::string text = "[agent]\n";
  // `with_sims` counts only after start_sims(); without simulators the config gets neither a
  // server_url nor master credentials, whatever `with_master` says.
  if (with_sims && sims) {
    text += "tally_host = " + sims->tally().url() + "\n";
    text += "server_url = " + sims->server_url() + "\n";
    if (with_master) {
      text += std::string("master_key = ") + SIM_MASTER_KEY + "\n";
      text += std::string("master_secret = ") + SIM_MASTER_SECRET + "\n";
    }
  } else {
    // Nothing listens there: the connect fails at once.
    text += "tally_host = http://127.0.0.1:" + std::to_string(free_loopback_port()) + "\n";
  }
  // The extra lines land in the [agent] section as long as they do not open another one
  // themselves.
  text += extra_lines;
  write_file(dir / "config.ini", text);
  log = std::make_unique<ActivityLog>(dir / "orvane_agent.log");

  desktop::AppContext context;
  context.config_file = dir / "config.ini";
  context.log_file = dir / "orvane_agent.log";
  context.log = log.get();
  context.logo_folders = {dir / "resources", dir.path()};
  // `clock` is atomic, so a test can move it while other threads ask for the time.
  context.now = [this] { return clock.load(); };
  context.screen_height = [] { return 900; };
  context.show_info = [this](const QString& title, const QString& body) {
    std::lock_guard lock(mutex_);
    boxes_.emplace_back(title, body);
  };
  context.open_url = [this](const QUrl& url) { opened_urls.push_back(url); };
  context.countdown_step_ms = countdown_step_ms;
  // `idle_reset` and `countdown_step_ms` are read here, so a test that changes them must do so
  // before build().
  desktop::set_idle_reset_delay(idle_reset);
  app = std::make_unique<desktop::OrvaneApp>(std::move(context));
}

void DesktopAppTest::wait_connected() {
  ASSERT_TRUE(wait_until([this] { return logged_containing("Connected — "); }, 120000))
      << status_text().toStdString();
  // The log line can come before the list is drawn, so pending events are run before the list is
  // looked up.
  process_events();
  // A long list is shown a slice at a time.
  auto* list = main_window()->findChild<desktop::CompanyList*>(QStringLiteral("co_frame"));
  ASSERT_NE(list, nullptr);
  ASSERT_TRUE(wait_until([list] { return list->is_complete(); }, 120000));
  process_events();
}

bool DesktopAppTest::wait_sync_ended(int timeout_ms) {
  // Without this, Sync All could still look enabled from before the sync, and the wait would end
  // at once.
  process_events();  // what the sync showed when it started
  return wait_until([this] { return button("btn_sync_all")->isEnabled(); }, timeout_ms);
}

bool DesktopAppTest::wait_countdown(const QString& text) {
  return wait_until([&] { return label("lbl_next_lbl")->text() == text; });
}

std::string DesktopAppTest::config_value(const std::string& option) const {
  // Reads the file again on each call, so it shows what was really stored, not what the app holds
  // in memory. A missing option gives "".
  return load_cfg(dir / "config.ini").get("agent", option, "");
}

std::string DesktopAppTest::log_dump() const {
  std::string out;
  for (const LoggedLine& line : logged()) out += "[" + line.tag + "] " + line.msg + "\n";
  return out;
}

std::vector<LoggedLine> DesktopAppTest::logged() const {
  // Returns a copy, so callers can loop over it without the lock while the app goes on logging.
  std::lock_guard lock(mutex_);
  return lines_;
}

bool DesktopAppTest::logged_line(const std::string& msg, const std::string& tag) const {
  for (const LoggedLine& line : logged())
    if (line.msg == msg && line.tag == tag) return true;
  return false;
}

bool DesktopAppTest::logged_containing(const std::string& part) const {
  for (const LoggedLine& line : logged())
    if (line.msg.find(part) != std::string::npos) return true;
  return false;
}

std::vector<std::pair<QString, QString>> DesktopAppTest::info_boxes() const {
  std::lock_guard lock(mutex_);
  return boxes_;
}

std::vector<QWidget*> DesktopAppTest::entries() const {
  std::vector<QWidget*> found;
  // Only direct children named company_entry count, which leaves out the notes in the same frame
  // and widgets nested inside an entry.
  for (QWidget* child :
       company_frame()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
    if (child->objectName() == QLatin1String("company_entry")) found.push_back(child);
  // Children are listed in creation order, which is the display order of a render.
  return found;
}

QWidget* DesktopAppTest::entry_of(const QString& name) const {
  for (QWidget* entry : entries()) {
    auto* label = entry->findChild<QLabel*>(QStringLiteral("lbl_company_name"));
    if (label && label->text() == name) return entry;
  }
  return nullptr;
}

QWidget* DesktopAppTest::main_window() const {
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (widget->objectName() == QLatin1String("main_window")) return widget;
  ADD_FAILURE() << "no main window";
  return nullptr;
}

QString DesktopAppTest::status_text() const {
  return label("lbl_status")->text();
}

}  // namespace orvane::test
