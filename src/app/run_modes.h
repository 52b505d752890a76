#pragma once
// The two run modes that the entry point chooses between.
#include "app/activity_log.h"
#include "app/paths.h"

namespace orvane {

// The headless sync of all activated companies (--once) is the sync engine's
// run_once_headless (sync/headless_run.h); the entry point calls it under the headless guard.

}  // namespace orvane
