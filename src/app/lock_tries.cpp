#include "app/lock_tries.h"

namespace orvane {

std::optional<FileLock> try_file_lock(const std::filesystem::path& lock_file) {
  return FileLock::acquire_unless(
      lock_file, [] { return true; }, std::chrono::milliseconds(0));
}

bool file_lock_free_within(const std::filesystem::path& lock_file, std::chrono::milliseconds wait) {
  const auto deadline = std::chrono::steady_clock::now() + wait;
  return FileLock::acquire_unless(
             lock_file, [&] { return std::chrono::steady_clock::now() >= deadline; },
             std::chrono::milliseconds(100))
      .has_value();
}

}  // namespace orvane
