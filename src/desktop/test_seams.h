#pragma once
// What desktop tests change in a running OrvaneApp that no user can: how long a synced entry
// shows "Done ✓". Process-wide: set before the app starts and put back once its workers have
// ended. Left alone, the app behaves as shipped.
#include <chrono>

namespace orvane::desktop {

// A company's entry shows "Done ✓" this long before it goes back to "Idle".
inline constexpr std::chrono::milliseconds IDLE_RESET_DELAY{3000};

// IDLE_RESET_DELAY, or the delay set in its place.
std::chrono::milliseconds idle_reset_delay();
void set_idle_reset_delay(std::chrono::milliseconds delay);

}  // namespace orvane::desktop
