/*
 * Each run is a single blocking run_program() call, cut off after 120 seconds.
 */
#include "support/agent_run.h"

namespace orvane::test {

RunResult run_agent(const std::vector<std::string>& args, const std::filesystem::path& appdata) {
  return run_program(built_program("orvane-agent"), args, {"APPDATA=" + appdata.string()}, 120);
}

}  // namespace orvane::test
