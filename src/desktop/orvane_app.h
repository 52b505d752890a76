#pragma once
// OrvaneApp: the desktop mode put together. It owns the main window, the connect controller
// (whose results the UI thread shares with the connect and sync workers) and the sync
// controller; it starts what the window's buttons ask for, and the controllers' signals reach the
// window, the tray icon and the information box (all connected in orvane_app_wiring.cpp).
//
// Threads: only the UI thread touches widgets; workers post their changes with post_to_ui.
// `cfg_` and the connect results are guarded by their own locks; the rest belongs to the UI
// thread.
#include <QPointer>
#include <QString>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "app/configuration/config.h"
#include "app/configuration/shared_config.h"
#include "app/log/activity_log.h"
#include "app/tally_company.h"
#include "desktop/connect_controller.h"
#include "desktop/logo.h"
#include "desktop/sync_controller.h"
#include "desktop/worker_group.h"
#include "sync/company_loop.h"

class QUrl;

namespace orvane::desktop {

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
// information boxes and the browser.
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
  int countdown_step_ms = 1000;  // how often the auto-sync countdown moves on
};

class OrvaneApp {
 public:
  explicit OrvaneApp(AppContext context);
  ~OrvaneApp();
  OrvaneApp(const OrvaneApp&) = delete;
  OrvaneApp& operator=(const OrvaneApp&) = delete;

  // The main window; it lives as long as the controller.
  MainWindow* window() const { return window_; }
  // The tray icon that tells of a failed sync while the window is not in front; none when the
  // system has no tray. UI thread.
  void set_tray_icon(TrayIcon* tray) { tray_ = tray; }
  // Lets running workers end; false when some are still running after `ms`.
  bool wait_for_workers(int ms) { return workers_.wait_idle(std::chrono::milliseconds(ms)); }

 private:
  // Runs fn on the UI thread, in the order posted. Safe from any thread.
  void post_to_ui(std::function<void()> fn) const;
  void post_to_ui_after(int ms, std::function<void()> fn) const;
  void log_append(std::string_view msg, std::string_view tag = "info") const;
  void start_worker(std::function<void()> fn);
  // The information box (Sync running and the like); UI thread.
  void show_info(const QString& title, const QString& text) const;
  // Opens the settings dialog, or brings the open one forward: one at a time.
  void open_settings();
  // Starts a connect on a worker: Connect, and once half a second after the window opens.
  void start_connect();
  SyncServices sync_services();

  // The one place the parts are connected (orvane_app_wiring.cpp): the window's buttons to the
  // controllers, and the controllers' signals to the window, the tray icon and the information
  // box. Called once, before the first connect or countdown step.
  void wire_up();
  void wire_buttons();
  void wire_sync_controller();
  void wire_connect_controller();

  // One company's sync with this window showing it; on a sync worker (company_sync_host.cpp).
  bool sync_one_company_here(const AssignedCompany& company, const std::atomic<bool>& stop);
  // On the sync worker: restarts the countdown, and after the idle-reset delay shows the entry
  // idle with its last-sync time.
  void company_completed(const std::string& name,
                         std::chrono::system_clock::time_point completed_at);

  AppContext context_;
  SharedConfig cfg_;
  MainWindow* window_ = nullptr;  // owned; destroyed with the controller
  ConnectController connect_;
  SyncController* sync_ = nullptr;            // a child of the window
  QPointer<SettingsDialog> settings_dialog_;  // UI thread; null once closed
  TrayIcon* tray_ = nullptr;                  // UI thread; not owned
  WorkerGroup workers_;                       // last member: waited for before the rest goes
};

}  // namespace orvane::desktop
