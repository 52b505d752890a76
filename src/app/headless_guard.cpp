/*
 * Takes a file lock before the run and turns a lock that is already held into a status of its own.
 */
#include "app/headless_guard.h"

#include <optional>
#include <system_error>

#include "app/exit_status.h"
#include "app/lock_tries.h"

namespace orvane {

std::filesystem::path headless_guard_file(const std::filesystem::path& app_dir) {
  return app_dir / "headless_run.lock";
}

int run_with_headless_guard(ActivityLog& log, const std::filesystem::path& app_dir,
                            const std::function<int()>& headless_run) {
  // Declared outside the try block so that the lock lasts until the run has ended.
  std::optional<FileLock> guard;
  try {
    std::optional<FileLock> tried = try_file_lock(headless_guard_file(app_dir));
    if (!tried) {
      log.info("Headless sync already running — skipping this trigger.");
      return exit_status::run_in_progress;
    }
    guard.emplace(std::move(*tried));
  } catch (const std::system_error& e) {
    log.warning(std::string("Headless-run guard not available (") + e.what() +
                "); running without it.");
  }
  // Called outside the try block: a std::system_error from the run itself must not pass for a
  // guard failure.
  return headless_run();
}

}  // namespace orvane
