#pragma once
// The proxy that requests to the portal take: the one the *_proxy environment variables name
// (libcurl reads them itself), else on Windows the one Windows is set to for the user. An
// address on this PC never takes one. The proxy in use is written to the activity log the
// first time it serves, and again whenever it changes.
#include <string>

#include "app/log/activity_log.h"

namespace orvane {

struct SystemProxy {
  enum class From { none, environment, windows } from = From::none;
  std::string proxy;  // the proxy URL; empty for none
  std::string found;  // where it came from, for the log
};

// The proxy for `url`. Windows' answer is kept for a few minutes per scheme and host, since
// detection and PAC scripts can take seconds.
SystemProxy system_proxy_for(const std::string& url);

// Where the proxy in use is told; null tells nowhere. The entry point sets the activity log.
void set_proxy_log(ActivityLog* log);
// Writes "Portal connection through proxy …" to that log unless that proxy was the last one
// told (credentials in the proxy's address are left out).
void tell_proxy_in_use(const SystemProxy& proxy);

}  // namespace orvane
