#pragma once
// Runs the built orvane-agent with its data folder under a temporary APPDATA.
#include <filesystem>
#include <string>
#include <vector>

#include "support/sim_process.h"

namespace orvane::test {

// build/orvane-agent with the arguments and APPDATA set. The headless guard is the data
// folder's own, so no other test's run can make this one skip.
RunResult run_agent(const std::vector<std::string>& args, const std::filesystem::path& appdata);

}  // namespace orvane::test
