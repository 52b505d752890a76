#pragma once
// Runs the built orvane-agent with its data folder under a temporary APPDATA.
#include <filesystem>
#include <string>
#include <vector>

#include "support/sim_process.h"

namespace orvane::test {

// build/orvane-agent with the arguments and APPDATA set. The headless guard port is
// machine-wide: unless `again_when_skipped` is false, a run that skipped because another process
// (a test of another build on this machine) held it is taken out of the log and made again.
RunResult run_agent(const std::vector<std::string>& args, const std::filesystem::path& appdata,
                    bool again_when_skipped = true);

}  // namespace orvane::test
