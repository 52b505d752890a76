#pragma once
// Lock files tried rather than waited for: the per-user locks that tell whether an agent of the
// user runs (the desktop instance, a headless run).
#include <chrono>
#include <filesystem>
#include <optional>

#include "app/platform/platform_file_lock.h"

namespace orvane {

// One try: the lock when it was free, nullopt while another holds it. Throws std::system_error
// when the lock file cannot be opened.
std::optional<FileLock> try_file_lock(const std::filesystem::path& lock_file);

// Whether the lock is free within `wait`; it is let go again at once.
bool file_lock_free_within(const std::filesystem::path& lock_file, std::chrono::milliseconds wait);

}  // namespace orvane
