/*
 * Renders times for display from a clock's time point or from the portal's text, both through one
 * formatter. The portal's time is only rearranged, with no change of time zone.
 */
#include "sync/sync_time_text.h"

#include <cstdio>
#include <ctime>

#include "app/platform/platform_time.h"

namespace orvane {
namespace {

constexpr const char* kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// `month` runs from 1 to 12, as it indexes the table; portal_time_text checks this before calling.
std::string format_time(int day, int month, int year, int hour, int minute) {
  char text[64];
  std::snprintf(text, sizeof text, "%02d %s %04d, %02d:%02d", day, kMonths[month - 1], year, hour,
                minute);
  return text;
}

// Reads `width` digits at text[pos]; -1 when they are not all digits.
int digits_at(std::string_view text, std::size_t pos, std::size_t width) {
  int value = 0;
  for (std::size_t i = pos; i < pos + width; ++i) {
    if (text[i] < '0' || text[i] > '9') return -1;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

}  // namespace

std::string local_time_text(std::chrono::system_clock::time_point when) {
  // std::tm counts months from 0 and years from 1900: 2 and 126 become March 2026.
  const std::tm parts = local_calendar_time(std::chrono::system_clock::to_time_t(when));
  return format_time(parts.tm_mday, parts.tm_mon + 1, parts.tm_year + 1900, parts.tm_hour,
                     parts.tm_min);
}

std::string portal_time_text(std::string_view portal_time) {
  // "YYYY-MM-DD HH:MM:SS"
  const std::string_view t = portal_time;
  if (t.size() != 19 || t[4] != '-' || t[7] != '-' || t[10] != ' ' || t[13] != ':' || t[16] != ':')
    return std::string(portal_time);
  const int year = digits_at(t, 0, 4), month = digits_at(t, 5, 2), day = digits_at(t, 8, 2);
  const int hour = digits_at(t, 11, 2), minute = digits_at(t, 14, 2), second = digits_at(t, 17, 2);
  // A field with a non-digit came back as -1 and fails its lower bound here. Seconds are checked
  // though not shown; up to 61 leaves room for leap seconds.
  if (year < 0 || month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 ||
      minute < 0 || minute > 59 || second < 0 || second > 61)
    return std::string(portal_time);
  return format_time(day, month, year, hour, minute);
}

}  // namespace orvane
