/*
 * Builds the scheduled task's name and turns a run's result into text.
 */
#include "app/scheduled_task.h"

#include <cstdio>

#include "app/product_names.h"

namespace orvane {

std::string sync_task_name(std::string_view user, std::string_view domain) {
  return std::string(AGENT_PRODUCT_NAME) + " sync (" + std::string(user) + "@" +
         std::string(domain) + ")";
}

std::string task_result_text(long result) {
  if (result >= 0) return std::to_string(result);
  char text[16];
  // Where long has 64 bits, the mask drops the sign extension: -2147024894 gives 0x80070002.
  std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(result) & 0xFFFFFFFFUL);
  return text;
}

}  // namespace orvane
