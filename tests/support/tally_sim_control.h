#pragma once
// Drives a running tally-sim through its control endpoint, e.g.
//   tally_sim_control(sim, "edit", {{"company", "Acme Traders"}, {"count", "3"}});
// Throws std::runtime_error when the simulator refuses; returns its answer (state JSON for
// every action but "last-request", which gives the last export request as received).
#include <string>
#include <utility>
#include <vector>

#include "support/sim_process.h"

namespace orvane::test {

std::string tally_sim_control(const SimProcess& sim, const std::string& action,
                              const std::vector<std::pair<std::string, std::string>>& params = {});

}  // namespace orvane::test
