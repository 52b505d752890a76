#include "app/log_rotation.h"

#include <string>
#include <system_error>

namespace orvane {

std::filesystem::path rotated_log_name(const std::filesystem::path& log, int number) {
  std::filesystem::path name = log;
  name += "." + std::to_string(number);
  return name;
}

bool shift_rotated_logs(const std::filesystem::path& log, int keep) {
  std::error_code ignored;
  // Every target is gone before it is renamed to, so no system needs to replace a file.
  std::filesystem::remove(rotated_log_name(log, keep), ignored);
  for (int k = keep - 1; k >= 1; --k)
    std::filesystem::rename(rotated_log_name(log, k), rotated_log_name(log, k + 1), ignored);
  std::error_code error;
  std::filesystem::rename(log, rotated_log_name(log, 1), error);
  return !error;
}

}  // namespace orvane
