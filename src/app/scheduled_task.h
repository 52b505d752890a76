#pragma once
// The installer's ways of starting the agent on Windows: the user's scheduled task (a headless
// run every few minutes) and the desktop agent's start with Windows. Reading the system's
// answers is plain text work, done the same everywhere; asking the system is Windows' alone.
#include <optional>
#include <string>
#include <string_view>

namespace orvane {

// The user's scheduled task as `schtasks /Query /V /FO LIST` describes it.
struct ScheduledTaskState {
  bool found = false;
  std::optional<bool> enabled;  // nothing when the answer did not say
  std::string last_result;      // as the system writes it ("0", "267011", "0x1"); "" unknown
};

// Reads the "Scheduled Task State:" and "Last Result:" lines of the answer; an answer without a
// "TaskName:" line (schtasks' error for a missing task) is a task not found.
ScheduledTaskState parse_task_query(std::string_view answer);

// The installer's name for the user's task: "Orvane Agent sync (USER@DOMAIN)", the domain being
// the PC's name for a local account.
std::string sync_task_name(std::string_view user, std::string_view domain);

// Windows only (nothing elsewhere): schtasks' answer for the user's task, "" when it failed.
std::optional<std::string> query_sync_task();
// Windows only (nothing elsewhere): whether the Run key of the user starts the agent.
std::optional<bool> starts_with_windows();

}  // namespace orvane
