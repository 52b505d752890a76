// What schtasks answers about the user's task, read the same on every platform.
#include "app/scheduled_task.h"

#include <gtest/gtest.h>

namespace orvane {
namespace {

struct TaskCase {
  const char* name;
  const char* answer;
  bool found;
  std::optional<bool> enabled;
  const char* last_result;
};

constexpr const char* kEnabled =
    "\r\nFolder: \\\r\nHostName:                             PC1\r\n"
    "TaskName:                             \\Orvane Agent sync (asha@PC1)\r\n"
    "Next Run Time:                        16-12-2026 11:35:00\r\n"
    "Status:                               Ready\r\n"
    "Last Result:                          0\r\n"
    "Task To Run:                          \"C:\\Program Files\\Orvane\\orvane-agent.exe\" "
    "--once\r\n"
    "Scheduled Task State:                 Enabled\r\n";

constexpr const char* kDisabledFailing =
    "TaskName:     \\Orvane Agent sync (asha@PC1)\n"
    "Last Result:  1\n"
    "Scheduled Task State:   Disabled\n";

TEST(ScheduledTask, ReadsStateAndLastResultOfTheAnswer) {
  const TaskCase cases[] = {
      {"enabled, last run clean", kEnabled, true, true, "0"},
      {"disabled, last run failed", kDisabledFailing, true, false, "1"},
      {"schtasks' error for a missing task", "", false, std::nullopt, ""},
      {"a state in words it does not know", "TaskName: \\x\nScheduled Task State: Aktiviert\n",
       true, std::nullopt, ""},
  };
  for (const TaskCase& c : cases) {
    const ScheduledTaskState state = parse_task_query(c.answer);
    EXPECT_EQ(state.found, c.found) << c.name;
    EXPECT_EQ(state.enabled, c.enabled) << c.name;
    EXPECT_EQ(state.last_result, c.last_result) << c.name;
  }
}

TEST(ScheduledTask, NameIsTheInstallersForTheUser) {
  EXPECT_EQ(sync_task_name("asha", "PC1"), "Orvane Agent sync (asha@PC1)");
}

}  // namespace
}  // namespace orvane
