#pragma once
// The headless-run guard: a binding of 127.0.0.1:SCHED_PORT keeps two headless runs apart.
#include <cstdint>
#include <functional>

#include "app/activity_log.h"

namespace orvane {

inline constexpr std::uint16_t SCHED_PORT = 47237;

// Runs `headless_run` while holding the guard and returns its status. When another run holds
// the port, logs "Headless sync already running — skipping this trigger." and returns
// exit_status::run_in_progress. The
// guard is released when the run returns or throws (the exception passes on).
int run_with_headless_guard(ActivityLog& log, const std::function<int()>& headless_run,
                            std::uint16_t port = SCHED_PORT);

}  // namespace orvane
