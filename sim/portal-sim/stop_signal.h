#pragma once
// Waiting for the request to stop (SIGTERM or SIGINT; Ctrl+C or close on Windows) on the main
// thread, so the server can shut down cleanly instead of dying inside a handler.

namespace orvane::portal_sim {

class StopSignal {
 public:
  // Construct before any other thread starts: the signals are routed to wait() alone.
  StopSignal();
  void wait();
  // Makes wait() return, from any thread.
  void raise();
};

}  // namespace orvane::portal_sim
