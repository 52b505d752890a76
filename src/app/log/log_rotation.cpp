#include "app/log/log_rotation.h"

#include <string>
#include <system_error>

namespace orvane {
namespace {

// The log on its way to <log>.1: it is moved here first, so that a log that cannot be renamed
// (on Windows held open by a program that does not allow it) leaves the older files where they
// are, instead of moving them up and dropping the oldest at every try.
std::filesystem::path moving_name(const std::filesystem::path& log) {
  std::filesystem::path name = log;
  name += ".rotating";
  return name;
}

// Removes <log>.keep and renames <log>.k to <log>.k+1, keep-1 down to 1, then `moving` to
// <log>.1. Every target is gone before it is renamed to, so no system needs to replace a file.
void move_up(const std::filesystem::path& log, const std::filesystem::path& moving, int keep) {
  std::error_code ignored;
  std::filesystem::remove(rotated_log_name(log, keep), ignored);
  for (int k = keep - 1; k >= 1; --k)
    std::filesystem::rename(rotated_log_name(log, k), rotated_log_name(log, k + 1), ignored);
  std::filesystem::rename(moving, rotated_log_name(log, 1), ignored);
}

}  // namespace

std::filesystem::path rotated_log_name(const std::filesystem::path& log, int number) {
  std::filesystem::path name = log;
  name += "." + std::to_string(number);
  return name;
}

bool shift_rotated_logs(const std::filesystem::path& log, int keep) {
  const std::filesystem::path moving = moving_name(log);
  std::error_code error;
  // A rotation that a kill cut short is finished first: its lines are older than the log's.
  if (std::filesystem::exists(moving, error)) move_up(log, moving, keep);
  std::filesystem::rename(log, moving, error);
  if (error) return false;
  move_up(log, moving, keep);
  return true;
}

}  // namespace orvane
