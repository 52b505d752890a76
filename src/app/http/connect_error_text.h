#pragma once
// Words for the operating system's error when a TCP connection could not be made.
#include <string>

namespace orvane {

// "connection refused", "connection timed out", "network unreachable", ... for the socket
// error number libcurl reports; empty when the number means nothing specific.
std::string connect_error_text(long os_errno);

}  // namespace orvane
