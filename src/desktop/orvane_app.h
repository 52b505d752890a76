#pragma once
// OrvaneApp: the controller of the desktop mode. It owns the main window and the state that
// the UI thread shares with the connect, sync and server-test workers.
//
// Threads: only the UI thread touches widgets; workers post their changes with post_to_ui.
// `cfg` is guarded by its own lock; the connect results by `state_mutex`; `syncing`,
// `stop_flag` and `_next_sync` are atomics; the rest belongs to the UI thread.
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
#include "desktop/logo.h"
#include "desktop/worker_group.h"
#include "portal/portal_reply.h"
#include "sync/company_sync.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QUrl;
class QScrollBar;
class QTimer;
class QWidget;

namespace orvane::desktop {

class CompanyListArea;
class MainWindow;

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
  int idle_reset_ms = -1;  // the delay before a synced entry shows "Idle"; <0: 3000
  // Sees every log line with its tag, "dim" ones included (which the file leaves out).
  std::function<void(std::string_view msg, std::string_view tag)> log_tap;
};

class OrvaneApp {
 public:
  explicit OrvaneApp(AppContext context);
  ~OrvaneApp();
  OrvaneApp(const OrvaneApp&) = delete;
  OrvaneApp& operator=(const OrvaneApp&) = delete;

  // --- window (main_window_ui.cpp, orvane_app.cpp) ---
  void _build_ui();
  void _fit_height();
  void _on_co_frame_resize();
  QPushButton* _btn(QWidget* parent, const QString& text, std::function<void()> cmd,
                    std::string_view style = "light");
  // Safe from any thread: the text and the dot change on the UI thread, in that order.
  void _set_status(const std::string& msg, const std::string& color);
  void _on_close();

  // Runs fn on the UI thread, in the order posted. Safe from any thread.
  void post_to_ui(std::function<void()> fn) const;
  void post_to_ui_after(int ms, std::function<void()> fn) const;
  // The information box (Sync running and the like); UI thread.
  void show_info(const QString& title, const QString& text) const;
  // Lets running workers end; false when some are still running after `ms`.
  bool wait_for_workers(int ms) { return workers_.wait_idle(std::chrono::milliseconds(ms)); }

  // --- connect flow and company list (connect_flow.cpp, company_list_render.cpp) ---
  void _auto_connect();
  void _connect();
  void _do_connect();
  void _sync_watermarks_from_server(const std::vector<AssignedCompany>& active);
  void _render_companies();
  void _co_progress(const std::string& company_name, int pct, const std::string& status = "");

  // --- sync control and countdown (countdown.cpp, sync_control.cpp) ---
  int _interval_secs() const;
  void _tick();
  void _toggle_pause();
  void _sync_all();
  void _do_sync_all_thread();
  void _do_sync_one(const AssignedCompany& company);
  void _stop();
  void _sync_done();
  void _sync_one_company(const AssignedCompany& company);
  void _start_sync_all_worker();

  // --- settings dialog (settings_dialog.cpp) ---
  void _open_settings();
  void save_settings();
  void _run_test();
  void _on_interval_change();
  void _test_server(QLabel* result_label);

  void log_append(std::string_view msg, std::string_view tag = "info") const;
  double now() const { return context_.now(); }
  const AppContext& context() const { return context_; }

  // --- shared state ---
  MainWindow* root = nullptr;  // owned; destroyed with the controller
  SharedConfig cfg;
  std::atomic<bool> syncing{false};
  std::atomic<bool> stop_flag{false};
  bool paused = false;  // UI thread

  // The connect results: writers replace whole values, readers copy under the lock.
  mutable std::mutex state_mutex;
  std::vector<TallyCompany> companies;
  std::vector<AssignedCompany> assigned;
  bool pending_setup = false;
  std::string setup_url;

  std::atomic<double> _next_sync{0.0};
  int _pause_remaining = 0;         // UI thread
  QPointer<QWidget> _settings_win;  // UI thread
  // The open dialog's widgets (UI thread); null once it is closed.
  QPointer<QComboBox> interval_var;
  QPointer<QLineEdit> settings_entries[4];  // master key, master secret, Tally URL, server URL
  QPointer<QLabel> lbl_test_result;
  QPointer<QLabel> lbl_saved;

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
  CompanyListArea* _co_canvas = nullptr;
  QScrollBar* _co_scrollbar = nullptr;
  std::map<std::string, CompanyProgressRow> co_progress;
  std::optional<QPixmap> _logo_img;

 private:
  QWidget* build_header(QWidget* parent);
  QWidget* build_status_bar(QWidget* parent);
  QWidget* build_company_card(QWidget* parent);
  QWidget* build_next_sync_line(QWidget* parent);
  QWidget* build_button_row(QWidget* parent);
  QWidget* build_footer(QWidget* parent);
  QWidget* build_company_entry(QWidget* parent, const AssignedCompany& company, bool is_open);
  QWidget* build_setup_note(QWidget* parent, bool pending, std::size_t extra, bool with_link);
  QWidget* build_settings_dialog();
  void start_worker(std::function<void()> fn);
  // Takes the busy flag by test-and-set; when it was free, clears a Stop request and turns the
  // buttons to a running sync. False when a sync already runs.
  bool claim_sync();

  AppContext context_;
  QTimer* tick_timer_ = nullptr;
  QTimer* fit_timer_ = nullptr;
  std::unique_ptr<QObject> wheel_filter_;
  WorkerGroup workers_;  // last member: waited for before the rest goes
};

}  // namespace orvane::desktop
