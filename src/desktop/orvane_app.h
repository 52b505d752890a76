#pragma once
// OrvaneApp: the controller of the desktop mode. It owns the main window, the connect
// controller (whose results the UI thread shares with the connect and sync workers) and the sync
// controller, and shows what they tell it.
//
// Threads: only the UI thread touches widgets; workers post their changes with post_to_ui.
// `cfg` and the connect results are guarded by their own locks; the rest belongs to the UI
// thread.
#include <QPixmap>
#include <QPointer>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/activity_log.h"
#include "app/config.h"
#include "app/tally_company.h"
#include "desktop/company_progress_row.h"
#include "desktop/connect_controller.h"
#include "desktop/logo.h"
#include "desktop/sync_controller.h"
#include "desktop/worker_group.h"
#include "sync/company_loop.h"
#include "sync/company_sync.h"

class QLabel;
class QPushButton;
class QUrl;
class QScrollBar;
class QTimer;
class QWidget;

namespace orvane::desktop {

class CompanyListArea;
class MainWindow;
class SettingsDialog;
class TrayIcon;

// Wall-clock time in seconds, with fraction.
double wall_clock_seconds();
// Height of the primary screen in pixels.
int primary_screen_height();

// Opens an address in the default web browser.
void open_in_browser(const QUrl& url);

// What the controller needs from the process; tests replace the clock, the screen, the
// information boxes, the browser and the pauses of a sync.
struct AppContext {
  std::filesystem::path config_file;
  std::filesystem::path log_file;
  ActivityLog* log = nullptr;  // writes nowhere when null
  LogoFolders logo_folders;
  std::function<double()> now = wall_clock_seconds;
  std::function<int()> screen_height = primary_screen_height;
  // Shows an information box on the UI thread; the default is a modal QMessageBox.
  std::function<void(const QString& title, const QString& text)> show_info;
  std::function<void(const QUrl&)> open_url = open_in_browser;
  PauseHook sync_pause;    // the pauses between a sync's phases; sleeps when empty
  int idle_reset_ms = -1;  // the delay before a synced entry shows "Idle"; <0: 3 s
  // Sees every log line with its tag, "dim" ones included (which the file leaves out).
  std::function<void(std::string_view msg, std::string_view tag)> log_tap;
};

class OrvaneApp : private SyncView, private ConnectWindow {
 public:
  explicit OrvaneApp(AppContext context);
  ~OrvaneApp() override;
  OrvaneApp(const OrvaneApp&) = delete;
  OrvaneApp& operator=(const OrvaneApp&) = delete;

  // The main window; it lives as long as the controller.
  MainWindow* window() const { return root; }
  // The tray icon that tells of a failed sync while the window is not in front; none when the
  // system has no tray. UI thread.
  void set_tray_icon(TrayIcon* tray) { tray_ = tray; }
  ConnectController& connect_controller() { return connect_; }
  SyncController& sync_controller() { return *sync_; }

  // Fits the window's height to its content and the screen; UI thread.
  void fit_height();
  // The status line. Safe from any thread: the text and the dot change on the UI thread, in
  // that order.
  void set_status(const std::string& msg, const std::string& color);
  // The company list for these results, in the order given; UI thread.
  void show_company_list(const ConnectResults& results);
  // A company entry's bar and status. Safe from any thread; an entry no longer shown is skipped.
  void show_progress(const std::string& company_name, int pct, const std::string& status = "");
  // The auto-sync interval in effect, from config.ini.
  int interval_secs() const;

  // Runs fn on the UI thread, in the order posted. Safe from any thread.
  void post_to_ui(std::function<void()> fn) const;
  void post_to_ui_after(int ms, std::function<void()> fn) const;
  // Lets running workers end; false when some are still running after `ms`.
  bool wait_for_workers(int ms) { return workers_.wait_idle(std::chrono::milliseconds(ms)); }

  void log_append(std::string_view msg, std::string_view tag = "info") const;
  double now() const { return context_.now(); }
  const AppContext& context() const { return context_; }

 private:
  // --- window (main_window_ui.cpp, orvane_app.cpp) ---
  void build_ui();
  void on_list_resized();
  QPushButton* bar_button(QWidget* parent, const QString& text, std::function<void()> cmd,
                          std::string_view style = "light");
  void hide_window();
  // The information box (Sync running and the like); UI thread.
  void show_info(const QString& title, const QString& text) const;
  // Opens the settings dialog, or brings the open one forward: one at a time.
  void open_settings();

  // --- connect and company list (connect_controller.*, company_list_render.cpp) ---
  // Starts a connect on a worker: Connect, and once half a second after the window opens.
  void start_connect();
  // The company list as the last connect left it; UI thread.
  void render_companies();

  // --- syncs (sync_interval.cpp, sync_control.cpp; the decisions are the SyncController's) ---
  // One company's sync with this window as its host; on a sync worker.
  bool sync_one_company_here(const AssignedCompany& company, const std::atomic<bool>& stop);
  // On the sync worker: restarts the countdown, and after the idle-reset delay shows the entry
  // idle with its last-sync time.
  void company_completed(const std::string& name, const std::string& completed_at);

  MainWindow* root = nullptr;  // owned; destroyed with the controller
  SharedConfig cfg;

  // --- widgets (UI thread) ---
  QPushButton* btn_connect = nullptr;
  QPushButton* btn_sync_all = nullptr;
  QPushButton* btn_stop = nullptr;
  QPushButton* btn_pause = nullptr;
  QPushButton* btn_settings = nullptr;
  QWidget* lbl_next = nullptr;
  QLabel* lbl_next_lbl = nullptr;
  QLabel* dot = nullptr;
  QLabel* lbl_status = nullptr;
  QLabel* lbl_sync_status = nullptr;
  QWidget* co_frame = nullptr;
  CompanyListArea* list_area_ = nullptr;
  QScrollBar* list_scrollbar_ = nullptr;
  std::map<std::string, CompanyProgressRow> co_progress;
  std::optional<QPixmap> logo_image_;

  QWidget* build_header(QWidget* parent);
  QWidget* build_status_bar(QWidget* parent);
  QWidget* build_company_card(QWidget* parent);
  QWidget* build_next_sync_line(QWidget* parent);
  QWidget* build_button_row(QWidget* parent);
  QWidget* build_footer(QWidget* parent);
  QWidget* build_company_entry(QWidget* parent, const AssignedCompany& company, bool is_open);
  QWidget* build_setup_note(QWidget* parent, bool pending, std::size_t extra, bool with_link);
  void start_worker(std::function<void()> fn);
  SyncServices sync_services();

  // SyncView: what the sync controller shows (sync_control.cpp).
  void show_busy(bool busy) override;
  void show_stopping() override;
  void show_paused(bool paused) override;
  void show_countdown(std::optional<long long> seconds_left) override;
  void show_sync_all_progress(std::optional<std::pair<std::size_t, std::size_t>> at) override;
  void show_sync_running() override;
  void show_sync_failed(const std::vector<std::string>& companies) override;

  // ConnectWindow: what a connect shows (company_list_render.cpp), on the connect worker.
  void show_connecting() override;
  void show_companies() override;
  void show_connected(std::size_t active_count) override;
  void show_not_connected(const std::string& message) override;

  AppContext context_;
  ConnectController connect_;
  QPointer<SettingsDialog> settings_dialog_;  // UI thread; null once closed
  TrayIcon* tray_ = nullptr;                  // UI thread; not owned
  SyncController* sync_ = nullptr;            // a child of the window
  QTimer* fit_timer_ = nullptr;
  std::unique_ptr<QObject> wheel_filter_;
  WorkerGroup workers_;  // last member: waited for before the rest goes
};

}  // namespace orvane::desktop
