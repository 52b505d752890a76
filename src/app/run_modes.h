#pragma once
// The two run modes that the entry point chooses between.
#include "app/activity_log.h"
#include "app/paths.h"

namespace orvane {

// One headless sync of all activated companies (--once), on the calling thread. Returns the
// process status. A config.ini that cannot be read escapes as ConfigError, so that the entry
// point reports it with the file, line and fault.
using HeadlessRun = int(const AppPaths& paths, ActivityLog& log);
HeadlessRun run_headless;

}  // namespace orvane
