#include "desktop/desktop_entry.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QSystemTrayIcon>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>

#include "app/configuration/config.h"
#include "app/exit_status.h"
#include "app/left_over_files.h"
#include "app/product_names.h"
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

// The user's instance lock: null when another instance of the user holds it (`refused`); it has
// then been asked to show itself, and `reached` tells whether the request got through. A lock or
// channel that cannot be set up is logged with its reason, and the agent starts all the same.
std::shared_ptr<InstanceChannel> claim_instance(const AppPaths& paths, ActivityLog& log,
                                                bool& refused, bool& reached) {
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
    reached = send_instance_request(paths.app_dir, InstanceRequest::show, CLIENT_TIMEOUT_MS);
    return nullptr;
  }
  if (const std::string why = channel->open(); !why.empty())
    log.warning("Instance channel not set up (" + why +
                "): a second start cannot bring this window forward, nor the installer quit "
                "this agent.");
  return channel;
}

// The lock is held, and its holder could not be asked to show itself.
int refuse_unreachable_start(const AppPaths& paths, ActivityLog& log, const MessageBoxHook& box) {
  log.error(std::string(AGENT_PRODUCT_NAME) +
            " is already running for this user but does not answer: " +
            path_text(desktop_lock_file(paths.app_dir)) +
            " is held by another process (on this PC, or on another PC that shares the data "
            "folder), which could not be asked to show its window; this start ends.");
  const QString product =
      QString::fromUtf8(AGENT_PRODUCT_NAME.data(), static_cast<int>(AGENT_PRODUCT_NAME.size()));
  const QString text = QStringLiteral(
                           "%1 is already running for your user, but it does not answer.\n\n"
                           "If it runs on another PC that shares your data folder, use it there. "
                           "Otherwise end orvane-agent in the Task Manager and start it again.")
                           .arg(product);
  if (box)
    box(product, text);
  else
    QMessageBox::critical(nullptr, product, text);
  return exit_status::sync_failed;
}

}  // namespace

int run_desktop(int& argc, char** argv, const AppPaths& paths, ActivityLog& log,
                DesktopOptions options) {
  // The lock comes before the toolkit, so that a start that the running instance answered ends
  // without a word.
  bool refused = false;
  bool reached = false;
  const std::shared_ptr<InstanceChannel> channel = claim_instance(paths, log, refused, reached);
  if (refused && reached) return 0;
  if (refused) {
    std::optional<QApplication> toolkit;  // a test's own, when it answers the box
    if (!QCoreApplication::instance()) toolkit.emplace(argc, argv);
    return refuse_unreachable_start(paths, log, options.message_box);
  }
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
