#pragma once
// `--check`: every link a sync needs, checked without syncing. It reads config.ini and never
// writes it, asks Tally for its company list and the portal's registry for the active companies,
// tries the per-user locks without waiting, and sends nothing to the ingest endpoint.
#include "app/check_report.h"
#include "app/paths.h"
#include "app/scheduled_task.h"

namespace orvane {

// All checks, in the order a sync meets them.
CheckReport run_agent_check(const AppPaths& paths);

// The parts, each adding its lines to `report`: local_checks.h, link_checks.h, and these.

// On Windows: the installer's scheduled task and the start with Windows; nothing elsewhere.
void check_windows_start(CheckReport& report);
// The scheduled task's line from what the system answered about it.
void report_sync_task(const ScheduledTaskState& task, CheckReport& report);

}  // namespace orvane
