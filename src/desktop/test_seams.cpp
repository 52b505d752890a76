#include "desktop/test_seams.h"

#include <atomic>

namespace orvane::desktop {
namespace {

// Read on the sync and connect workers; atomic, so that setting them never races with a read.
std::atomic<std::chrono::milliseconds::rep> idle_reset_ms{IDLE_RESET_DELAY.count()};
std::atomic<const TaggedLog*> log_tap{nullptr};

}  // namespace

std::chrono::milliseconds idle_reset_delay() {
  return std::chrono::milliseconds(idle_reset_ms.load());
}

void set_idle_reset_delay(std::chrono::milliseconds delay) {
  idle_reset_ms.store(delay.count());
}

void set_log_tap(const TaggedLog* tap) {
  log_tap.store(tap);
}

void tap_log_line(std::string_view msg, std::string_view tag) {
  if (const TaggedLog* tap = log_tap.load()) (*tap)(msg, tag);
}

}  // namespace orvane::desktop
