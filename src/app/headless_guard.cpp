#include "app/headless_guard.h"

#include "app/exit_status.h"
#include "app/loopback_socket.h"

namespace orvane {

int run_with_headless_guard(ActivityLog& log, const std::function<int()>& headless_run,
                            std::uint16_t port) {
  std::optional<LoopbackSocket> guard = LoopbackSocket::bind(port);
  if (!guard) {
    log.info("Headless sync already running — skipping this trigger.");
    return exit_status::run_in_progress;
  }
  return headless_run();
}

}  // namespace orvane
