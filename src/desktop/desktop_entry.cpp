#include "desktop/desktop_entry.h"

#include <QApplication>
#include <QPointer>
#include <QSystemTrayIcon>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>

#include "app/configuration/config.h"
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

// Closes the channel and frees the lock on every way out, an error escaping the event loop
// included.
struct ChannelRelease {
  std::shared_ptr<InstanceChannel> channel;
  ~ChannelRelease() {
    if (channel) channel->close();
  }
};

// What the channel's requests act on; read and written on the UI thread only. A show request
// that comes while the setup window is open waits for the main window.
struct RequestTargets {
  QPointer<QWidget> window;
  TrayIcon* tray = nullptr;
  bool show_waiting = false;
  bool quit_requested = false;
};

InstanceActions actions_on(const std::shared_ptr<RequestTargets>& targets, ActivityLog& log) {
  InstanceActions actions;
  actions.show = [targets] {
    if (targets->window)
      _show_and_focus(targets->window);
    else
      targets->show_waiting = true;
  };
  actions.quit = [targets, &log] {
    log.info("Quitting: asked to by orvane-agent --quit (the installer).");
    targets->quit_requested = true;
    // The icon goes first, or Windows keeps showing it after the end. exit() ends every event
    // loop, the setup window's and a dialog's included, whatever a window's close would say.
    if (targets->tray) targets->tray->icon()->hide();
    QCoreApplication::exit(0);
  };
  return actions;
}

// The user's instance lock: null with nothing more to do when another instance of the user
// holds it (it has been asked to show itself). A lock or channel that cannot be set up is
// logged with its reason, and the agent starts all the same.
std::shared_ptr<InstanceChannel> claim_instance(const AppPaths& paths, ActivityLog& log,
                                                bool& refused) {
  std::shared_ptr<InstanceChannel> channel;
  try {
    channel = InstanceChannel::claim(paths.app_dir);
  } catch (const std::exception& e) {
    log.warning(std::string("Single-instance lock not available (") + e.what() +
                "): starting without it.");
    return nullptr;
  }
  if (!channel) {
    refused = true;
    send_instance_request(paths.app_dir, InstanceRequest::show, CLIENT_TIMEOUT_MS);
    return nullptr;
  }
  if (const std::string why = channel->open(); !why.empty())
    log.warning("Instance channel not set up (" + why +
                "): a second start cannot bring this window forward, nor the installer quit "
                "this agent.");
  return channel;
}

}  // namespace

int run_desktop(int& argc, char** argv, const AppPaths& paths, ActivityLog& log,
                DesktopOptions options) {
  // The lock comes before the toolkit, so that a refused start ends without a word.
  bool refused = false;
  const std::shared_ptr<InstanceChannel> channel = claim_instance(paths, log, refused);
  if (refused) return 0;
  // The one desktop agent goes on; a config.ini lock that stays held is in the log, and each
  // save will say so again.
  remove_left_over_files(paths.config_file, log);

  QApplication app(argc, argv);
  // Released before the toolkit goes, so that the listener's last post finds it still there.
  const ChannelRelease release{channel};
  // Closing the main window only hides it, and the setup window's end is not the agent's.
  QApplication::setQuitOnLastWindowClosed(false);
  install_font_fallbacks();
  const auto targets = std::make_shared<RequestTargets>();
  // Served from the start, so that the installer's quit reaches the setup window too.
  if (channel) start_single_instance_listener(channel, actions_on(targets, log));

  const LogoFolders folders = logo_folders(paths.exe_dir);
  if (options.setup || !is_configured(paths.config_file)) {
    run_setup_window(paths.config_file, folders);
    if (targets->quit_requested || !is_configured(paths.config_file)) return 0;
  }

  AppContext context;
  context.config_file = paths.config_file;
  context.log_file = paths.log_file;
  context.log = &log;
  context.logo_folders = folders;
  OrvaneApp orvane(std::move(context));
  targets->window = orvane.window();
  if (!options.tray) orvane.window()->show();
  const std::unique_ptr<TrayIcon> tray = run_tray(orvane.window(), folders);
  orvane.set_tray_icon(tray.get());
  targets->tray = tray.get();
  if (targets->show_waiting) _show_and_focus(orvane.window());
  if (options.tray && tray) show_tray_notice_once(*tray, paths.app_dir);
  // A quit asked for before the loop runs (exit() then has no loop to end) is not lost.
  if (!targets->quit_requested) QApplication::exec();
  // Connect, sync and server-test workers are detached and may still be using the controller,
  // the log and the configuration: the process ends here, lock released, instead of
  // destroying those under them. Log lines and configuration saves are on disk already.
  if (channel) channel->close();
  std::fflush(nullptr);
  std::_Exit(0);
}

}  // namespace orvane::desktop
