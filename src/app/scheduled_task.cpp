#include "app/scheduled_task.h"

#include "app/text_utils.h"

namespace orvane {
namespace {

// The value of a "Label:   value" line, or nothing when no line has that label.
std::optional<std::string> list_value(std::string_view answer, std::string_view label) {
  std::size_t start = 0;
  while (start < answer.size()) {
    std::size_t end = answer.find('\n', start);
    if (end == std::string_view::npos) end = answer.size();
    const std::string_view line = trim(answer.substr(start, end - start));
    if (line.starts_with(label) && line.size() > label.size() && line[label.size()] == ':')
      return std::string(trim(line.substr(label.size() + 1)));
    start = end + 1;
  }
  return std::nullopt;
}

}  // namespace

ScheduledTaskState parse_task_query(std::string_view answer) {
  ScheduledTaskState state;
  state.found = list_value(answer, "TaskName").has_value();
  if (!state.found) return state;
  if (const auto value = list_value(answer, "Scheduled Task State")) {
    const std::string lower = to_lower_ascii(*value);
    if (lower == "enabled") state.enabled = true;
    if (lower == "disabled") state.enabled = false;
  }
  state.last_result = list_value(answer, "Last Result").value_or("");
  return state;
}

std::string sync_task_name(std::string_view user, std::string_view domain) {
  return "Orvane Agent sync (" + std::string(user) + "@" + std::string(domain) + ")";
}

}  // namespace orvane
