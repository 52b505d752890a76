#pragma once
// What desktop tests change in a running OrvaneApp that no user can: how long a synced entry
// shows "Done ✓", and a look at every line it logs. Process-wide: set before the app starts and
// put back once its workers have ended. Left alone, the app behaves as shipped.
#include <chrono>
#include <string_view>

#include "app/log/activity_log.h"

namespace orvane::desktop {

// A company's entry shows "Done ✓" this long before it goes back to "Idle".
inline constexpr std::chrono::milliseconds IDLE_RESET_DELAY{3000};

// IDLE_RESET_DELAY, or the delay set in its place.
std::chrono::milliseconds idle_reset_delay();
void set_idle_reset_delay(std::chrono::milliseconds delay);

// Sees every line the app logs with its tag, "dim" ones included (which the file leaves out).
// Not owned: it must outlive every line logged while it is set; null removes it.
void set_log_tap(const TaggedLog* tap);
// Hands the line to the tap, when one is set.
void tap_log_line(std::string_view msg, std::string_view tag);

}  // namespace orvane::desktop
