// The one place the desktop's parts are connected: the window's buttons to what they start, and
// what the controllers emit to the window, the tray icon and the information box. The status
// line's texts during a connect are here too.
#include <QObject>
#include <cstddef>
#include <string>
#include <vector>

#include "app/product_names.h"
#include "app/text_utils.h"
#include "desktop/main_window.h"
#include "desktop/orvane_app.h"
#include "desktop/tray_icon.h"
#include "desktop/ui_post.h"

namespace orvane::desktop {
namespace {

void show_status(MainWindow& window, const std::string& text, const char* colour) {
  window.show_status(QString::fromStdString(text), QString::fromLatin1(colour));
}

}  // namespace

void OrvaneApp::wire_up() {
  wire_buttons();
  wire_sync_controller();
  wire_connect_controller();
}

void OrvaneApp::wire_buttons() {
  QObject::connect(window_, &MainWindow::connectClicked, window_, [this] { start_connect(); });
  QObject::connect(window_, &MainWindow::syncAllClicked, sync_, &SyncController::sync_all);
  QObject::connect(window_, &MainWindow::syncNowClicked, sync_, &SyncController::sync_company);
  QObject::connect(window_, &MainWindow::stopClicked, sync_, &SyncController::stop);
  QObject::connect(window_, &MainWindow::pauseClicked, sync_, &SyncController::toggle_pause);
  QObject::connect(window_, &MainWindow::settingsClicked, window_, [this] { open_settings(); });
}

// The sync controller emits on the UI thread: its signals reach the window directly.
void OrvaneApp::wire_sync_controller() {
  QObject::connect(sync_, &SyncController::busyChanged, window_, &MainWindow::show_busy);
  QObject::connect(sync_, &SyncController::stopping, window_, &MainWindow::show_stopping);
  QObject::connect(sync_, &SyncController::pausedChanged, window_, &MainWindow::show_paused);
  QObject::connect(sync_, &SyncController::countdownChanged, window_, &MainWindow::show_countdown);
  QObject::connect(sync_, &SyncController::syncAllProgressChanged, window_,
                   &MainWindow::show_sync_all_progress);
  QObject::connect(sync_, &SyncController::syncAlreadyRunning, window_, [this] {
    show_info(QStringLiteral("Sync running"), QStringLiteral("A sync is already in progress."));
  });
  QObject::connect(sync_, &SyncController::syncFailed, window_,
                   [this](const std::vector<std::string>& companies) {
                     // In front, the window shows the same: the companies' entries say "Error".
                     if (tray_ && !window_->is_in_front())
                       tray_->show_sync_failure(companies, context_.log_file);
                   });
}

// The connect controller emits on the connect worker: each signal reaches the window through
// post_to_ui, in the order emitted and behind whatever else was posted to the window before it.
// The company list reads the results when it is shown, as the sync workers read them.
void OrvaneApp::wire_connect_controller() {
  connect_to_ui(&connect_, &ConnectController::connectStarted, window_,
                [this] { show_status(*window_, "Connecting…", "#fcd34d"); });
  connect_to_ui(&connect_, &ConnectController::companiesReady, window_,
                [this] { window_->show_companies(connect_.results()); });
  connect_to_ui(&connect_, &ConnectController::connectSucceeded, window_,
                [this](std::size_t active_count) {
                  show_status(*window_,
                              std::string(TALLY_PRODUCT_NAME) + " Connected  (" +
                                  std::to_string(active_count) + " active company found)",
                              "#4ade80");
                });
  connect_to_ui(
      &connect_, &ConnectController::connectFailed, window_, [this](const std::string& message) {
        show_status(*window_, "Not connected: " + std::string(utf8_prefix(message, 55)), "#f87171");
      });
}

}  // namespace orvane::desktop
