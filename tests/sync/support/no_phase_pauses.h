#pragma once
// While one lives, company syncs go from phase to phase without the pauses that spare Tally.
// Make it before the syncs' threads start and let it go once they have ended.
#include <chrono>

#include "sync/phase_pause.h"

namespace orvane::test {

class NoPhasePauses {
 public:
  NoPhasePauses() : previous_(set_phase_pause([](std::chrono::milliseconds) {})) {}
  ~NoPhasePauses() { set_phase_pause(previous_); }
  NoPhasePauses(const NoPhasePauses&) = delete;
  NoPhasePauses& operator=(const NoPhasePauses&) = delete;

 private:
  PhasePause previous_;
};

}  // namespace orvane::test
