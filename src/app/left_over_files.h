#pragma once
// What killed processes leave in the data folder. It is cleared once this process knows it goes
// on (past the headless guard or the desktop's single-instance lock, held or not to be had): a
// start that is skipped or refused touches nothing and waits for nothing. Safe beside another
// process all the same: the files go under config.ini's lock, which every save holds.
#include <filesystem>

#include "app/log/activity_log.h"

namespace orvane {

// Removes the temporary files of interrupted config.ini saves (remove_stale_save_files). False,
// after an ERROR line naming the lock, when config.ini's lock stayed held past CONFIG_LOCK_WAIT:
// nothing this process would save could be saved. Any other fault is a WARNING, and true.
bool remove_left_over_files(const std::filesystem::path& config_file, ActivityLog& log);

}  // namespace orvane
