#include "sync/phase_pause.h"

#include <atomic>
#include <thread>

namespace orvane {
namespace {

// Read by the sync workers; atomic, so that setting it never races with a run that reads it.
std::atomic<PhasePause> installed_pause{nullptr};

}  // namespace

void pause_between_phases() {
  if (const PhasePause pause = installed_pause.load())
    pause(PHASE_PAUSE);
  else
    std::this_thread::sleep_for(PHASE_PAUSE);
}

PhasePause set_phase_pause(PhasePause pause) {
  return installed_pause.exchange(pause);
}

}  // namespace orvane
