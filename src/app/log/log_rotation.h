#pragma once
// The bound on the activity log's size. The agent runs unattended for months (a scheduled run
// every few minutes writes some twenty lines): past `max_bytes` the log is renamed to
// "orvane_agent.log.1", the older ones move up one number, the oldest beyond `keep` is removed,
// and a new orvane_agent.log starts.
#include <cstdint>
#include <filesystem>

namespace orvane {

struct LogRotation {
  std::uint64_t max_bytes = 5u << 20;
  int keep = 3;  // orvane_agent.log.1 to .3
};

// "<log>.<number>", e.g. orvane_agent.log.2.
std::filesystem::path rotated_log_name(const std::filesystem::path& log, int number);

// Removes <log>.keep, renames <log>.k to <log>.k+1 (keep-1 down to 1) and <log> to <log>.1.
// Renames keep the files' owner-only permissions. False when <log> itself could not be renamed
// (on Windows: held open by a program that does not allow it): then nothing has moved, and the
// log goes on as it is.
bool shift_rotated_logs(const std::filesystem::path& log, int keep);

}  // namespace orvane
