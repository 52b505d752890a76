#pragma once
// The headless-run guard: the lock "headless_run.lock" in the user's data folder keeps two
// headless runs of one user apart. Another user's runs have their own data folder and are
// never held up by it.
#include <filesystem>
#include <functional>

#include "app/log/activity_log.h"

namespace orvane {

// The guard's lock file in the data folder `app_dir`.
std::filesystem::path headless_guard_file(const std::filesystem::path& app_dir);

// Runs `headless_run` while holding the guard and returns its status. When another run of the
// user holds it, logs "Headless sync already running — skipping this trigger." and returns
// exit_status::run_in_progress. The guard is released when the run returns or throws (the
// exception passes on). A guard that cannot be set up at all (the lock file cannot be opened)
// is logged with its reason, and the run goes on without it.
int run_with_headless_guard(ActivityLog& log, const std::filesystem::path& app_dir,
                            const std::function<int()>& headless_run);

}  // namespace orvane
