#pragma once
// A fault rule from named parameters, the same names on the serve command line (--fault,
// --nth, --every, --status, --error, --stall-seconds, --depth, --target) and on POST /control.
#include <map>
#include <stdexcept>
#include <string>

#include "fault_plan.h"

namespace orvane::portal_sim {

struct TargetedRule {
  Endpoint endpoint = Endpoint::ingest;
  FaultRule rule;
};

// Throws std::invalid_argument naming the bad parameter.
TargetedRule parse_fault_rule(const std::map<std::string, std::string>& params);

}  // namespace orvane::portal_sim
