/*
 * Clears what interrupted config.ini saves left behind and sorts failures by weight: a lock that
 * stays held is an error that returns false, while other standard exceptions are logged and passed
 * over.
 */
#include "app/left_over_files.h"

#include <exception>
#include <string>

#include "app/configuration/config.h"
#include "app/configuration/shared_config.h"
#include "app/platform/platform_file_lock.h"

namespace orvane {

bool remove_left_over_files(const std::filesystem::path& config_file, ActivityLog& log) {
  try {
    remove_stale_save_files(config_file);
  } catch (const LockWaitTimedOut& e) {
    log.error(std::string("config.ini cannot be saved: ") + e.what());
    return false;
  } catch (const std::exception& e) {
    log.warning(std::string("Could not remove left-over temporary files: ") + e.what());
  }
  return true;
}

}  // namespace orvane
