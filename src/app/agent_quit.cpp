/*
 * Ends the user's running program in two stages, first the desktop agent and then a headless sync,
 * and turns the result into an exit status and a message. Both stages measure their wait against
 * one deadline, and a desktop agent that does not quit ends the call before the headless stage.
 */
#include "app/agent_quit.h"

#include <algorithm>
#include <optional>

#include "app/exit_status.h"
#include "app/headless_guard.h"
#include "app/instance_channel.h"
#include "app/lock_tries.h"
#include "app/product_names.h"

namespace orvane {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int SEND_WAIT_MS = 2000;

// Clamped at zero: once the deadline has passed, a caller still makes its check, with no wait
// instead of a negative one.
std::chrono::milliseconds left_until(Clock::time_point deadline) {
  return std::max(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()),
                  std::chrono::milliseconds(0));
}

bool headless_guard_free_by(const std::filesystem::path& app_dir, Clock::time_point deadline) {
  return file_lock_free_within(headless_guard_file(app_dir), left_until(deadline));
}

}  // namespace

QuitOutcome quit_running_agent(const std::filesystem::path& app_dir, ActivityLog& log,
                               std::chrono::milliseconds wait) {
  const Clock::time_point deadline = Clock::now() + wait;
  const std::string seconds = std::to_string(wait.count() / 1000) + " s";
  QuitOutcome outcome;
  if (!instance_lock_free_within(app_dir, std::chrono::milliseconds(0))) {
    log.info("Quit requested (installer): asking the desktop agent to quit.");
    send_instance_request(app_dir, InstanceRequest::quit, SEND_WAIT_MS);
    // The lock becoming free is what counts as having quit. The time spent on the request is
    // already off the wait: after 2 s of 30 s, 28 s remain here.
    if (!instance_lock_free_within(app_dir, left_until(deadline))) {
      outcome = {exit_status::still_running, "The " + std::string(AGENT_PRODUCT_NAME) +
                                                 " desktop program did not quit within " + seconds +
                                                 ": quit it from its tray icon, then try again."};
      log.error(outcome.message);
      return outcome;
    }
    outcome = {exit_status::agent_quit,
               "The " + std::string(AGENT_PRODUCT_NAME) + " desktop program has quit."};
    log.info(outcome.message);
  }
  // Runs even when no desktop agent was found. A sync still going replaces an agent_quit outcome
  // with still_running; if neither ran, status 0 and the empty message stay.
  if (!headless_guard_free_by(app_dir, deadline)) {
    outcome = {exit_status::still_running, "A scheduled " + std::string(AGENT_PRODUCT_NAME) +
                                               " sync (--once) was still running after " + seconds +
                                               ": try again when it has ended."};
    log.error(outcome.message);
  }
  return outcome;
}

}  // namespace orvane
