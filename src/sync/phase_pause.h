#pragma once
// The pause after a company sync's ledger phase and after its stock phase, which spares Tally.
// Tests that sync again and again put a pause of their own in its place.
#include <chrono>

namespace orvane {

inline constexpr std::chrono::milliseconds PHASE_PAUSE{1100};

using PhasePause = void (*)(std::chrono::milliseconds);

// Sleeps PHASE_PAUSE on the calling thread, or hands PHASE_PAUSE to the pause set below.
void pause_between_phases();

// Process-wide: every company sync pauses through `pause` from now on; nullptr sleeps again.
// Returns the pause it replaces. Set it before the syncs' threads start and put the previous
// one back once they have ended.
PhasePause set_phase_pause(PhasePause pause);

}  // namespace orvane
