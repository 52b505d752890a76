#pragma once
// Asking Windows how the installer starts the agent; elsewhere the answers are nothing.
#include <optional>
#include <string_view>

#include "app/scheduled_task.h"

namespace orvane {

// Windows only (nothing elsewhere): the user's task of the installer.
std::optional<ScheduledTaskState> query_sync_task();
// Windows only (nothing elsewhere): the task of that name in the Task Scheduler's root folder.
std::optional<ScheduledTaskState> query_scheduled_task(std::string_view name);
// Windows only (nothing elsewhere): whether the Run key of the user starts the agent.
std::optional<bool> starts_with_windows();

}  // namespace orvane
