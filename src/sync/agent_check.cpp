/*
 * Runs the agent's self-check and gathers the findings in one CheckReport. run_agent_check goes
 * from the configuration file and data folder to Tally, the portal, running agents and the Windows
 * start settings; the Tally and portal steps need a configuration that could be read. The result
 * of the Tally step is passed on to the portal step.
 */
#include "sync/agent_check.h"

#include "app/configuration/agent_defaults.h"
#include "app/platform/platform_scheduled_task.h"
#include "app/product_names.h"
#include "app/scheduled_task.h"
#include "app/text_utils.h"
#include "sync/link_checks.h"
#include "sync/local_checks.h"

namespace orvane {

// A query that returns nothing adds no line to the report. Start with Windows being off is
// reported as ok, since it is a setting and not a fault.
void check_windows_start(CheckReport& report) {
  if (const std::optional<ScheduledTaskState> task = query_sync_task())
    report_sync_task(*task, report);
  if (const std::optional<bool> on = starts_with_windows())
    report.ok("Start with Windows", *on ? "on" : "off");
}

// The first case that applies decides: a disabled task whose last result is "1" is reported as
// disabled, not as failed. Enabled with "1" is a warning; enabled with "0", or with no result at
// all ("unknown"), is ok.
void report_sync_task(const ScheduledTaskState& task, CheckReport& report) {
  const std::string subject = "Scheduled task of the installer";
  const std::string reinstall = "run the installer again with a sync interval (/SCHEDULE=N)";
  if (!task.fault.empty()) {
    report.warn(subject, "the Task Scheduler could not be asked: " + task.fault,
                "look for the task \"" + std::string(AGENT_PRODUCT_NAME) +
                    " sync (…)\" in the Task Scheduler; if it is missing, " + reinstall);
    return;
  }
  if (!task.found) {
    report.warn(subject, "not found: no sync runs while the desktop agent is closed", reinstall);
    return;
  }
  const std::string last = task.last_result.empty() ? "unknown" : task.last_result;
  if (task.enabled == false)
    report.warn(subject, "disabled (last result " + last + ")",
                "enable it in the Task Scheduler, or " + reinstall);
  else if (!task.last_result.empty() && task.last_result != "0" && task.last_result != "267011")
    // 267011: the task has not run yet.
    report.warn(subject, "enabled; its last run ended with " + last,
                "see the activity log for that run, and run this check again after the next one");
  else if (task.last_result == "267011")
    report.ok(subject, "present and enabled (not run yet)");
  else
    report.ok(subject, "present and enabled (last result " + last + ")");
}

CheckReport run_agent_check(const AppPaths& paths) {
  CheckReport report;
  const std::optional<Config> cfg = check_config_file(paths.config_file, report);
  check_data_folder(paths.app_dir, report);
  if (cfg) {
    const AgentSettings settings = read_agent_settings(*cfg);
    const auto open = check_tally(
        settings.tally_host.empty() ? std::string(DEFAULT_TALLY_HOST) : settings.tally_host,
        report);
    // Asked after the Tally step, so it reflects what the configuration, folder and Tally checks
    // have put into the report.
    if (!report.not_configured()) check_portal(*cfg, settings, open, report);
  }
  check_running_agents(paths.app_dir, report);
  check_windows_start(report);
  return report;
}

}  // namespace orvane
