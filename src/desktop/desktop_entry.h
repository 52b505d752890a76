#pragma once
// The desktop path of the entry point: single-instance lock, first-run setup, main window,
// listener and tray, then the event loop.
#include "app/log/activity_log.h"
#include "app/paths.h"

namespace orvane::desktop {

struct DesktopOptions {
  bool tray = false;   // start hidden, with only the tray icon showing
  bool setup = false;  // show the setup window even when configured
};

// Runs the desktop mode to its end. Every way out is a quiet end with status 0: another
// instance holds the lock or the setup window was closed unconfigured (returns 0), or the
// tray's Quit ended the event loop (the process ends here, without waiting for workers).
int run_desktop(int& argc, char** argv, const AppPaths& paths, ActivityLog& log,
                DesktopOptions options);

}  // namespace orvane::desktop
