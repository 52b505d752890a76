#include "desktop/desktop_entry.h"

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "app/config.h"
#include "app/left_over_files.h"
#include "desktop/logo.h"
#include "desktop/main_window.h"
#include "desktop/orvane_app.h"
#include "desktop/palette.h"
#include "desktop/setup_window.h"
#include "desktop/single_instance.h"
#include "desktop/tray_icon.h"

namespace orvane::desktop {
namespace {

// Closes the lock on every way out, an error escaping the event loop included.
struct LockRelease {
  std::shared_ptr<LockSocket> lock;
  ~LockRelease() { lock->close(); }
};

}  // namespace

int run_desktop(int& argc, char** argv, const AppPaths& paths, ActivityLog& log,
                DesktopOptions options) {
  // The lock comes before the toolkit, so that a refused start ends without a word.
  std::shared_ptr<LockSocket> lock = acquire_single_instance_lock();
  if (!lock) return 0;
  // The one desktop agent goes on; a config.ini lock that stays held is in the log, and each
  // save will say so again.
  remove_left_over_files(paths.config_file, log);

  QApplication app(argc, argv);
  // Released before the toolkit goes, so that the listener's last post finds it still there.
  const LockRelease release{lock};
  // Closing the main window only hides it, and the setup window's end is not the agent's.
  QApplication::setQuitOnLastWindowClosed(false);
  install_font_fallbacks();

  const LogoFolders folders = logo_folders(paths.exe_dir);
  if (options.setup || !is_configured(paths.config_file)) {
    run_setup_window(paths.config_file, folders);
    if (!is_configured(paths.config_file)) return 0;
  }

  AppContext context;
  context.config_file = paths.config_file;
  context.log_file = paths.log_file;
  context.log = &log;
  context.logo_folders = folders;
  OrvaneApp orvane(std::move(context));
  start_single_instance_listener(lock, orvane.window());
  if (!options.tray) orvane.window()->show();
  const std::unique_ptr<TrayIcon> tray = run_tray(orvane.window(), folders);
  orvane.set_tray_icon(tray.get());
  QApplication::exec();
  // Connect, sync and server-test workers are detached and may still be using the controller,
  // the log and the configuration: the process ends here, lock released, instead of
  // destroying those under them. Log lines and configuration saves are on disk already.
  lock->close();
  std::fflush(nullptr);
  std::_Exit(0);
}

}  // namespace orvane::desktop
