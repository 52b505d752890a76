#include "support/agent_run.h"

#include <chrono>
#include <thread>

#include "support/file_io.h"

namespace orvane::test {

RunResult run_agent(const std::vector<std::string>& args, const std::filesystem::path& appdata,
                    bool again_when_skipped) {
  const std::filesystem::path log = appdata / "Orvane" / "orvane_agent.log";
  RunResult result;
  for (int attempt = 0; attempt < 30; ++attempt) {
    const std::string before = read_file_if_present(log);
    result = run_program(built_program("orvane-agent"), args, {"APPDATA=" + appdata.string()}, 120);
    const std::string after = read_file_if_present(log);
    const bool skipped =
        after.size() >= before.size() &&
        after.find("Headless sync already running", before.size()) != std::string::npos;
    if (!again_when_skipped || !skipped) return result;
    write_file(log, before);
    std::this_thread::sleep_for(std::chrono::seconds(1));
  }
  return result;
}

}  // namespace orvane::test
