#pragma once
// The desktop path of the entry point: single-instance lock, first-run setup, main window,
// listener and tray, then the event loop.
#include <QString>
#include <functional>

#include "app/log/activity_log.h"
#include "app/paths.h"

namespace orvane::desktop {

// Shows a message box with a title and a text.
using MessageBoxHook = std::function<void(const QString& title, const QString& text)>;

struct DesktopOptions {
  bool tray = false;   // start hidden, with only the tray icon showing
  bool setup = false;  // show the setup window even when configured
  // The start's own message boxes; none: a modal QMessageBox. Tests answer them here.
  MessageBoxHook message_box;
};

// Runs the desktop mode to its end. Every way out but one is a quiet end with status 0: another
// instance holds the lock and was asked to show itself, or the setup window was closed
// unconfigured (returns 0), or the tray's Quit ended the event loop (the process ends here,
// without waiting for workers). When the user's instance lock is held but its holder answers no
// request (a desktop agent that hangs, or one on another PC that shares the data folder), an
// ERROR line and a message box say so, and the start returns exit_status::sync_failed, never as
// if it had shown a window.
int run_desktop(int& argc, char** argv, const AppPaths& paths, ActivityLog& log,
                DesktopOptions options);

}  // namespace orvane::desktop
