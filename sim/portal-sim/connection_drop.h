#pragma once
// Closing one accepted connection of the HTTP server from inside its handler, so that the client
// sees the connection end without any reply. The server library does not hand handlers their
// socket, so the connection is found by its two port numbers.

namespace orvane::portal_sim {

// Shuts down the socket whose local and remote ports are these; false when none was found or
// the platform offers no way to look.
bool shut_connection(int local_port, int remote_port);

}  // namespace orvane::portal_sim
