#pragma once
// The portal-sim command line: `serve` and the admin subcommands that set up and inspect the
// store file (add-user, add-company, activate, delete-company, pending-setup, show).
#include <ostream>
#include <string>
#include <vector>

namespace orvane::portal_sim {

// Runs one subcommand; returns the process exit code (0 done, 1 failed, 2 bad usage).
int run_cli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace orvane::portal_sim
