/*
 * Fills a std::tm of its own with local time; the two platform calls take their arguments in
 * opposite order.
 */
#include "app/platform/platform_time.h"

namespace orvane {

std::tm local_calendar_time(std::time_t when) {
  std::tm result{};
#ifdef _WIN32
  localtime_s(&result, &when);
#else
  localtime_r(&when, &result);
#endif
  return result;
}

}  // namespace orvane
