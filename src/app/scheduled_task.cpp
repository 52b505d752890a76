#include "app/scheduled_task.h"

#include <cstdio>

namespace orvane {

std::string sync_task_name(std::string_view user, std::string_view domain) {
  return "Orvane Agent sync (" + std::string(user) + "@" + std::string(domain) + ")";
}

std::string task_result_text(long result) {
  if (result >= 0) return std::to_string(result);
  char text[16];
  std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(result) & 0xFFFFFFFFUL);
  return text;
}

}  // namespace orvane
