/*
 * Builds the desktop controller, hands work to background workers and takes everything down again
 * in a fixed order. The constructor creates the window first, then the sync controller as its
 * child, and wires the signals before the first countdown tick; a first connect follows from the
 * event loop. The sync controller and the settings dialog get their access to settings, log,
 * workers and UI thread as callbacks that capture this object, so neither may use them after it is
 * gone. Background work goes through start_worker(), and its results return through post_to_ui().
 */
#include "desktop/orvane_app.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>
#include <chrono>

#include "app/configuration/agent_settings.h"
#include "desktop/main_window.h"
#include "desktop/settings_dialog.h"
#include "desktop/test_seams.h"
#include "desktop/ui_post.h"

namespace orvane::desktop {

double wall_clock_seconds() {
  using namespace std::chrono;
  return duration<double>(system_clock::now().time_since_epoch()).count();
}

int primary_screen_height() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  // Without a screen, 768 px stands in, so callers get a usable height.
  return screen ? screen->geometry().height() : 768;
}

void open_in_browser(const QUrl& url) {
  QDesktopServices::openUrl(url);
}

// Members are initialised in the order they are declared, so window_ exists before connect_. The
// setup-address callback given to the window reads connect_ and must therefore not be called while
// MainWindow is being constructed.
OrvaneApp::OrvaneApp(AppContext context)
    : context_(std::move(context)),
      cfg_(load_cfg(context_.config_file), context_.config_file),
      window_(new MainWindow({context_.logo_folders, context_.screen_height,
                              [this] { return QString::fromStdString(connect_.setup_url()); },
                              context_.open_url})),
      connect_(cfg_, [this](std::string_view msg, std::string_view tag) { log_append(msg, tag); }) {
  for (const OddSetting& odd : read_agent_settings(cfg_).odd_values) log_append(odd.text(), "warn");
  sync_ = new SyncController(sync_services(), window_);
  // Needs sync_ to exist, and has to precede tick() so that signals from the first countdown step
  // find their receivers.
  wire_up();
  QTimer::singleShot(500, window_, [this] { start_connect(); });
  sync_->tick();
}

OrvaneApp::~OrvaneApp() {
  // Workers post to the window and read the shared state: they end before either goes.
  sync_->stop_on_exit();
  workers_.wait_idle();
  delete window_;
}

SyncServices OrvaneApp::sync_services() {
  SyncServices services;
  services.now = [this] { return context_.now(); };
  // Settings are read again at each call, so a changed interval counts from the next time it is
  // asked for.
  services.interval_secs = [this] { return read_agent_settings(cfg_).sync_interval_seconds; };
  services.countdown_step_ms = context_.countdown_step_ms;
  services.log = [this](std::string_view msg, std::string_view tag) { log_append(msg, tag); };
  services.start_worker = [this](std::function<void()> fn) { start_worker(std::move(fn)); };
  services.post_to_ui = [this](std::function<void()> fn) { post_to_ui(std::move(fn)); };
  services.sync_all_companies = [this] { return connect_.open_active(); };
  services.sync_company = [this](const AssignedCompany& company, const std::atomic<bool>& stop) {
    return sync_one_company_here(company, stop);
  };
  return services;
}

void OrvaneApp::post_to_ui(std::function<void()> fn) const {
  // The desktop:: prefix is needed: inside the class the bare name finds this member, which hides
  // the free function.
  desktop::post_to_ui(window_, std::move(fn));
}

void OrvaneApp::post_to_ui_after(int ms, std::function<void()> fn) const {
  desktop::post_to_ui_after(window_, ms, std::move(fn));
}

void OrvaneApp::show_info(const QString& title, const QString& text) const {
  if (context_.show_info) {
    context_.show_info(title, text);
    return;
  }
  QMessageBox::information(window_, title, text);
}

void OrvaneApp::open_settings() {
  // The QPointer turns null when the dialog is destroyed, and the next call then builds a new one.
  // A dialog that is merely hidden or behind other windows is reused.
  if (settings_dialog_) {
    settings_dialog_->show();
    settings_dialog_->raise();
    settings_dialog_->activateWindow();
    return;
  }
  SettingsServices services;
  services.cfg = &cfg_;
  services.log_file = context_.log_file;
  services.log = [this](std::string_view msg, std::string_view tag) { log_append(msg, tag); };
  services.start_worker = [this](std::function<void()> fn) { start_worker(std::move(fn)); };
  services.post_to_ui = [this](std::function<void()> fn) { post_to_ui(std::move(fn)); };
  services.restart_countdown = [this] { sync_->restart_countdown(); };
  settings_dialog_ = new SettingsDialog(std::move(services), window_);
  settings_dialog_->show();
}

void OrvaneApp::start_connect() {
  start_worker([this] { connect_.run(); });
}

void OrvaneApp::start_worker(std::function<void()> fn) {
  workers_.start("orvane-worker", std::move(fn));
}

void OrvaneApp::log_append(std::string_view msg, std::string_view tag) const {
  if (context_.log) context_.log->log_append(msg, tag);
  // Runs even when context_.log is null, so the tap receives lines that are written nowhere else.
  tap_log_line(msg, tag);
}

}  // namespace orvane::desktop
