#pragma once
// The installer's ways of starting the agent on Windows: the user's scheduled task (a headless
// run every few minutes) and the desktop agent's start with Windows. Asking the system is
// Windows' alone (platform_scheduled_task.h).
#include <optional>
#include <string>
#include <string_view>

namespace orvane {

// The user's scheduled task as the Task Scheduler describes it.
struct ScheduledTaskState {
  bool found = false;
  std::optional<bool> enabled;  // nothing when the Task Scheduler did not say
  std::string last_result;      // the last run's exit status ("0", "1", "267011": not yet run),
                                // a failure as 0x8…; "" unknown
  std::string fault;            // why the Task Scheduler could not be asked; "" when it answered
};

// The installer's name for the user's task: "Orvane Agent sync (USER@DOMAIN)", the domain being
// the PC's name for a local account.
std::string sync_task_name(std::string_view user, std::string_view domain);

// The exit status of a task's last run as the Task Scheduler's tools write it: an exit status in
// decimal, a failure (a negative HRESULT) in hexadecimal.
std::string task_result_text(long result);

}  // namespace orvane
