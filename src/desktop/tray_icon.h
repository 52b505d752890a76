#pragma once
// The tray icon: opens the main window and quits the agent. It lives on the UI thread,
// where the toolkit requires its tray icon to be.
#include <QPointer>
#include <QString>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "desktop/logo.h"

class QAction;
class QMenu;
class QSystemTrayIcon;
class QWidget;

namespace orvane::desktop {

class TrayIcon {
 public:
  // Shows a notification by the icon; the default is the system's balloon or toast.
  using ShowMessage = std::function<void(const QString& title, const QString& text)>;

  // `quit` ends the event loop; the default quits the application.
  TrayIcon(QWidget* app_root, const LogoFolders& folders, std::function<void()> quit = {},
           ShowMessage show_message = {});
  ~TrayIcon();
  TrayIcon(const TrayIcon&) = delete;
  TrayIcon& operator=(const TrayIcon&) = delete;

  QSystemTrayIcon* icon() const { return icon_.get(); }
  QAction* open_action() const { return open_; }
  QAction* quit_action() const { return quit_item_; }

  // "Open Orvane Agent": shows the window, then raises it, as two queued calls.
  void show_win();
  // "Quit": removes the icon and ends the event loop, also in the middle of a sync.
  void quit_app();
  // One notification naming the companies whose sync failed and where the log is.
  void show_sync_failure(const std::vector<std::string>& companies,
                         const std::filesystem::path& log_file);
  // One notification that the agent runs in the tray, and where to find its icon.
  void show_running_in_tray();

 private:
  QPointer<QWidget> root_;
  std::function<void()> quit_;
  ShowMessage show_message_;
  std::unique_ptr<QMenu> menu_;
  std::unique_ptr<QSystemTrayIcon> icon_;
  QAction* open_ = nullptr;
  QAction* quit_item_ = nullptr;
};

// Shows the tray notice on the user's first start into the tray, and remembers that in the data
// folder (the file "tray_notice.shown"): Windows 11 puts a new icon behind the arrow by the
// clock, and a start with the window hidden would look as if nothing had happened. True when
// it showed the notice now.
bool show_tray_notice_once(TrayIcon& tray, const std::filesystem::path& app_dir);

// The tray icon for the main window, or null when the system has no tray.
std::unique_ptr<TrayIcon> run_tray(QWidget* app_root, const LogoFolders& folders);

}  // namespace orvane::desktop
