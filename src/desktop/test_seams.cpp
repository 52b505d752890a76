#include "desktop/test_seams.h"

#include <atomic>

namespace orvane::desktop {
namespace {

// Read on the sync workers; atomic, so that setting it never races with a read.
std::atomic<std::chrono::milliseconds::rep> idle_reset_ms{IDLE_RESET_DELAY.count()};

}  // namespace

std::chrono::milliseconds idle_reset_delay() {
  return std::chrono::milliseconds(idle_reset_ms.load());
}

void set_idle_reset_delay(std::chrono::milliseconds delay) {
  idle_reset_ms.store(delay.count());
}

}  // namespace orvane::desktop
