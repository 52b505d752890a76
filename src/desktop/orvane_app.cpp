#include "desktop/orvane_app.h"

#include <QApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <chrono>

#include "desktop/button_factory.h"
#include "desktop/main_window.h"
#include "desktop/settings_dialog.h"
#include "desktop/ui_post.h"
#include "desktop/wheel_scroll.h"

namespace orvane::desktop {

double wall_clock_seconds() {
  using namespace std::chrono;
  return duration<double>(system_clock::now().time_since_epoch()).count();
}

int primary_screen_height() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? screen->geometry().height() : 768;
}

OrvaneApp::OrvaneApp(AppContext context)
    : root(new MainWindow),
      cfg(load_cfg(context.config_file)),
      context_(std::move(context)),
      connect_(
          cfg, context_.config_file,
          [this](std::string_view msg, std::string_view tag) { log_append(msg, tag); }, *this) {
  sync_ = new SyncController(sync_services(), *this, root);
  build_ui();
  QTimer::singleShot(500, root, [this] { start_connect(); });
  sync_->tick();
}

SyncServices OrvaneApp::sync_services() {
  SyncServices services;
  services.now = [this] { return now(); };
  services.interval_secs = [this] { return interval_secs(); };
  services.log = [this](std::string_view msg, std::string_view tag) { log_append(msg, tag); };
  services.start_worker = [this](std::function<void()> fn) { start_worker(std::move(fn)); };
  services.post_to_ui = [this](std::function<void()> fn) { post_to_ui(std::move(fn)); };
  services.sync_all_companies = [this] { return connect_.open_active(); };
  services.sync_company = [this](const AssignedCompany& company, const std::atomic<bool>& stop) {
    return sync_one_company_here(company, stop);
  };
  return services;
}

void open_in_browser(const QUrl& url) {
  QDesktopServices::openUrl(url);
}

OrvaneApp::~OrvaneApp() {
  // Workers post to the window and read the shared state: they end before either goes.
  sync_->stop_on_exit();
  workers_.wait_idle();
  wheel_filter_.reset();
  delete root;
}

QPushButton* OrvaneApp::bar_button(QWidget* parent, const QString& text, std::function<void()> cmd,
                                   std::string_view style) {
  return make_button(parent, text, std::move(cmd), style);
}

void OrvaneApp::set_status(const std::string& msg, const std::string& color) {
  const QString text = QString::fromStdString(msg);
  const QString css =
      QStringLiteral("color: %1; background: #eef4ff;").arg(QString::fromStdString(color));
  post_to_ui([this, text, css] {
    lbl_status->setText(text);
    lbl_status->setStyleSheet(css);
  });
  post_to_ui([this, css] { dot->setStyleSheet(css); });
}

void OrvaneApp::hide_window() {
  root->hide();
}

void OrvaneApp::post_to_ui(std::function<void()> fn) const {
  desktop::post_to_ui(root, std::move(fn));
}

void OrvaneApp::post_to_ui_after(int ms, std::function<void()> fn) const {
  desktop::post_to_ui_after(root, ms, std::move(fn));
}

void OrvaneApp::fit_height() {
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  root->layout()->activate();
  const int limit = context_.screen_height() - 60;
  const int wanted = root->sizeHint().height();
  const int height = std::min(std::max(400, wanted), limit);
  // A screen limit below the strips' own minimum must still win.
  root->setMinimumHeight(std::min(root->minimumSizeHint().height(), height));
  root->resize(600, height);
}

void OrvaneApp::on_list_resized() {
  fit_timer_->start();
}

void OrvaneApp::show_info(const QString& title, const QString& text) const {
  if (context_.show_info) {
    context_.show_info(title, text);
    return;
  }
  QMessageBox::information(root, title, text);
}

void OrvaneApp::open_settings() {
  if (settings_dialog_) {
    settings_dialog_->show();
    settings_dialog_->raise();
    settings_dialog_->activateWindow();
    return;
  }
  SettingsServices services;
  services.cfg = &cfg;
  services.config_file = context_.config_file;
  services.log_file = context_.log_file;
  services.log = [this](std::string_view msg, std::string_view tag) { log_append(msg, tag); };
  services.start_worker = [this](std::function<void()> fn) { start_worker(std::move(fn)); };
  services.post_to_ui = [this](std::function<void()> fn) { post_to_ui(std::move(fn)); };
  services.restart_countdown = [this] { sync_->restart_countdown(); };
  settings_dialog_ = new SettingsDialog(std::move(services), root);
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
  if (context_.log_tap) context_.log_tap(msg, tag);
}

}  // namespace orvane::desktop
