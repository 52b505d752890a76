/*
 * Each operation becomes one JSON POST to the launcher, and its JSON reply is turned back into
 * plain values. All of them go through call(), which reads the launcher's address anew each time
 * and throws on any status but 200, so nothing is kept here between calls. The id from
 * launcher_start() is the caller's to keep, as launcher_stop() needs it.
 */
#include "support/sim_launcher_client.h"

#include <cstdlib>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "app/http/http_exchange.h"

namespace orvane::test {
namespace {

std::string launcher_url() {
  const char* url = std::getenv("ORVANE_SIM_LAUNCHER");
  if (!url || !*url)
    throw std::runtime_error(
        "ORVANE_SIM_LAUNCHER is not set: the Windows tests need the Linux build's sim-launcher "
        "(./run windows starts it)");
  return url;
}

nlohmann::json call(const std::string& what, const nlohmann::json& body, int timeout_seconds) {
  HttpRequest request;
  request.method = "POST";
  request.url = launcher_url() + "/" + what;
  request.body = body.dump();
  request.headers.emplace_back("Content-Type", "application/json");
  request.wait_timeout = std::chrono::seconds(timeout_seconds);
  const HttpResponse response = http_exchange(request);
  // The launcher answers 500 with the exception's text as the body, so its own reason for failing
  // reaches the test's message.
  if (response.status != 200)
    throw std::runtime_error("sim-launcher " + what + " answered " +
                             std::to_string(response.status) + ": " + response.body);
  return nlohmann::json::parse(response.body);
}

// Relative to this build folder when inside it, so the launcher looks in its own build.
std::string program_text(const std::filesystem::path& program) {
  const std::filesystem::path build = std::filesystem::path(ORVANE_BINARY_DIR);
  const std::filesystem::path relative = program.lexically_relative(build);
  // With the build folder /b/build, /b/build/sims/x gives "sims/x", while /usr/bin/x gives
  // "../../usr/bin/x" and is sent unshortened.
  if (!relative.empty() && *relative.begin() != "..") return relative.generic_string();
  return program.generic_string();
}

}  // namespace

LaunchedSim launcher_start(const std::filesystem::path& program,
                           const std::vector<std::string>& args) {
  // The 60 seconds leave room for the 20 that the launcher's SimProcess may wait for the
  // simulator's first line.
  const nlohmann::json reply =
      call("start", {{"program", program_text(program)}, {"args", args}}, 60);
  return {reply.at("id").get<long>(), reply.at("port").get<int>()};
}

void launcher_stop(long id, bool at_once) {
  call(at_once ? "kill" : "stop", {{"id", id}}, 30);
}

RunResult launcher_run(const std::filesystem::path& program, const std::vector<std::string>& args,
                       const std::vector<std::string>& env, int timeout_seconds) {
  // The HTTP wait is 30 seconds longer than the program's own limit, so that a timed-out program
  // is reported as a result and not as a failed request.
  const nlohmann::json reply = call("run",
                                    {{"program", program_text(program)},
                                     {"args", args},
                                     {"env", env},
                                     {"timeout", timeout_seconds}},
                                    timeout_seconds + 30);
  RunResult result;
  result.exit_code = reply.at("exit_code").get<int>();
  result.out = reply.at("out").get<std::string>();
  result.err = reply.at("err").get<std::string>();
  return result;
}

}  // namespace orvane::test
