#pragma once
// The simulated portal on loopback HTTP: the three endpoints under /orvane/api/ (so the agent's
// default server_url reaches it) and the control surface under /control.
#include <ostream>
#include <string>

#include "fault_plan.h"
#include "portal_service.h"

namespace orvane::portal_sim {

struct ServeOptions {
  std::string host = "127.0.0.1";
  int port = 0;  // 0: any free port
};

// Prints "listening on http://HOST:PORT" (flushed) once connections are accepted, then serves
// until SIGTERM or SIGINT. Returns the process exit code.
int serve(PortalService& service, FaultPlan& faults, const ServeOptions& options,
          std::ostream& out);

}  // namespace orvane::portal_sim
