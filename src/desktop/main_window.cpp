/*
 * Builds the agent's fixed-width window and changes its texts and buttons on request. The
 * constructor stacks the strips that the build functions create; those functions also set the
 * widget pointers that the show functions write to, so they must all have run before a show call.
 * Company results, progress and completion times are passed on to the company list. A change in
 * the list's size starts a short timer, after which fit_height sets the window's height.
 */
#include "desktop/main_window.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "app/product_names.h"
#include "desktop/company_list.h"
#include "desktop/company_list_area.h"
#include "desktop/palette.h"
#include "desktop/shown_text.h"
#include "desktop/wheel_scroll.h"

namespace orvane::desktop {
namespace {

QString two_digits(long long n) {
  return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

}  // namespace

MainWindow::MainWindow(MainWindowOptions options, QWidget* parent)
    : QWidget(parent), options_(std::move(options)), fit_timer_(new QTimer(this)) {
  // Each new start begins the 50 ms wait again, so a burst of list resizes ends in one fit_height.
  fit_timer_->setSingleShot(true);
  fit_timer_->setInterval(50);
  connect(fit_timer_, &QTimer::timeout, this, &MainWindow::fit_height);
  QTimer::singleShot(200, this, &MainWindow::fit_height);

  setObjectName(QStringLiteral("main_window"));
  setWindowTitle(QString::fromUtf8(WINDOW_PRODUCT_NAME) + QStringLiteral(" — Sync Agent"));
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, QColor(BG));
  setPalette(palette);
  setAutoFillBackground(true);
  setFixedWidth(600);
  set_window_icon(this, options_.logo_folders);
  // Loaded before the strips are built, because build_header chooses between the picture and the
  // monogram by it.
  logo_image_ = load_logo_image(options_.logo_folders, {38, 38});

  auto* stack = new QVBoxLayout(this);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(0);
  stack->addWidget(build_header());
  stack->addWidget(build_status_bar());
  stack->addWidget(build_company_card(), 1);
  stack->addWidget(build_next_sync_line());
  stack->addWidget(build_button_row());
  stack->addWidget(build_footer());

  // Needs list_area_, which build_company_card has set by now.
  wheel_filter_ = std::make_unique<WheelToCompanyList>(list_area_);
}

MainWindow::~MainWindow() = default;

void MainWindow::show_status(const QString& text, const QString& colour) {
  // setStyleSheet replaces the whole sheet, so the bar's background is repeated along with the new
  // colour.
  const QString css = QStringLiteral("color: %1; background: #eef4ff;").arg(colour);
  status_->setText(shown_text(text));
  status_->setStyleSheet(css);
  dot_->setStyleSheet(css);
}

void MainWindow::show_companies(const ConnectResults& results) {
  sync_all_button_->setText(results.active.size() > 1 ? QStringLiteral("▶  Sync All")
                                                      : QStringLiteral("▶  Sync Now"));
  company_list_->show_companies(results);
}

void MainWindow::show_progress(const std::string& company, const SyncProgress& progress) {
  company_list_->show_progress(company, progress);
}

void MainWindow::show_synced(const std::string& company,
                             std::chrono::system_clock::time_point completed_at) {
  company_list_->show_synced(company, completed_at);
}

void MainWindow::show_busy(bool busy) {
  sync_all_button_->setEnabled(!busy);
  stop_button_->setEnabled(busy);
  // Undoes the text that show_stopping left; while a sync runs the text is not touched.
  if (!busy) stop_button_->setText(QStringLiteral("⏹  Stop"));
}

void MainWindow::show_stopping() {
  stop_button_->setEnabled(false);
  stop_button_->setText(QStringLiteral("⏹  Stopping…"));
}

void MainWindow::show_paused(bool paused) {
  pause_button_->setText(paused ? QStringLiteral("▶  Resume") : QStringLiteral("⏸  Pause"));
}

void MainWindow::show_countdown(std::optional<long long> seconds_left) {
  if (!seconds_left) {
    countdown_->setText(QStringLiteral("Auto-sync paused ⏸"));
    return;
  }
  const long long left = *seconds_left;
  // 125 seconds read "02:05", and an hour reads "60:00", as minutes are not split into hours.
  countdown_->setText(
      QStringLiteral("Next auto-sync in %1:%2").arg(two_digits(left / 60), two_digits(left % 60)));
}

void MainWindow::show_sync_all_progress(std::optional<std::pair<std::size_t, std::size_t>> at) {
  if (!at) {
    sync_all_progress_->setText(QString());
    return;
  }
  const auto [index, total] = *at;
  sync_all_progress_->setText(
      QStringLiteral("Syncing %1 of %2 %3…")
          .arg(index + 1)
          .arg(total)
          .arg(total == 1 ? QStringLiteral("company") : QStringLiteral("companies")));
}

bool MainWindow::is_in_front() const {
  return isVisible() && !isMinimized() && isActiveWindow();
}

void MainWindow::fit_height() {
  // Layout requests still waiting in the event queue are delivered first; otherwise sizeHint could
  // give the height from before the last change.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  layout()->activate();
  const int limit = options_.screen_height() - 60;
  const int wanted = sizeHint().height();
  // The screen limit beats the 400 minimum. On a 768-pixel screen the limit is 708: a wanted 300
  // becomes 400 and a wanted 900 becomes 708.
  const int height = std::min(std::max(400, wanted), limit);
  // A screen limit below the strips' own minimum must still win.
  setMinimumHeight(std::min(minimumSizeHint().height(), height));
  resize(600, height);
}

void MainWindow::closeEvent(QCloseEvent* event) {
  event->ignore();
  hide();
}

}  // namespace orvane::desktop
