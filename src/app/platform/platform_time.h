#pragma once
// Local calendar time, whose thread-safe form differs between Windows and POSIX.
#include <ctime>

namespace orvane {

std::tm local_calendar_time(std::time_t when);

}  // namespace orvane
