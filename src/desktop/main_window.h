#pragma once
// The agent's main window: the header, the status line, the company list, the auto-sync line,
// the buttons and the footer. It shows what it is told and tells what the user asks for;
// the decisions are the controllers'. UI thread only. A close request only hides the window:
// the agent keeps running in the tray until its Quit.
#include <QPixmap>
#include <QString>
#include <QWidget>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "desktop/connect_controller.h"
#include "desktop/logo.h"
#include "sync/sync_progress.h"

class QLabel;
class QPushButton;
class QTimer;
class QUrl;

namespace orvane::desktop {

class CompanyList;
class CompanyListArea;

struct MainWindowOptions {
  LogoFolders logo_folders;
  std::function<int()> screen_height;  // of the primary screen, in pixels
  // The portal's address for the company note's link, read at click time; and what opens it.
  std::function<QString()> setup_url;
  std::function<void(const QUrl&)> open_url;
};

class MainWindow : public QWidget {
  Q_OBJECT

 public:
  explicit MainWindow(MainWindowOptions options, QWidget* parent = nullptr);
  ~MainWindow() override;

  // The status line: its text and the dot before it in `colour`.
  void show_status(const QString& text, const QString& colour);
  // The company list for these results, in the order given, and Sync All's name for them.
  void show_companies(const ConnectResults& results);
  void show_progress(const std::string& company, const SyncProgress& progress);
  void show_synced(const std::string& company, std::chrono::system_clock::time_point completed_at);

  // A sync runs (Sync All off, Stop on) or ended (the other way round).
  void show_busy(bool busy);
  void show_stopping();
  void show_paused(bool paused);
  // The seconds to the next auto-sync; none while paused.
  void show_countdown(std::optional<long long> seconds_left);
  // Sync All is at company `index` (from 0) of `total`; none once it ended.
  void show_sync_all_progress(std::optional<std::pair<std::size_t, std::size_t>> at);

  // Visible, not minimised and active: the user sees what it shows.
  bool is_in_front() const;
  // Fits the height to the content and the screen.
  void fit_height();

 signals:
  void connectClicked();
  void syncAllClicked();
  void stopClicked();
  void pauseClicked();
  void settingsClicked();
  void syncNowClicked(const orvane::AssignedCompany& company);

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  QWidget* build_header();
  QWidget* build_status_bar();
  QWidget* build_company_card();
  QWidget* build_next_sync_line();
  QWidget* build_button_row();
  QWidget* build_footer();
  // A bar button of that object name that emits `clicked` of this window.
  QPushButton* bar_button(QWidget* bar, const char* name, const QString& text,
                          void (MainWindow::*clicked)(), std::string_view style = "light");

  MainWindowOptions options_;
  std::optional<QPixmap> logo_image_;
  QLabel* dot_ = nullptr;
  QLabel* status_ = nullptr;
  QLabel* sync_all_progress_ = nullptr;
  CompanyListArea* list_area_ = nullptr;
  CompanyList* company_list_ = nullptr;
  QLabel* countdown_ = nullptr;
  QPushButton* connect_button_ = nullptr;
  QPushButton* sync_all_button_ = nullptr;
  QPushButton* stop_button_ = nullptr;
  QPushButton* pause_button_ = nullptr;
  QPushButton* settings_button_ = nullptr;
  QTimer* fit_timer_ = nullptr;
  std::unique_ptr<QObject> wheel_filter_;
};

}  // namespace orvane::desktop
