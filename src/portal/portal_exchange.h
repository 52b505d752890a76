#pragma once
// One exchange with a portal endpoint, its reply read as a PortalReply (portal_reply.h).
#include <chrono>

#include "app/http/http_exchange.h"
#include "app/log/activity_log.h"
#include "portal/portal_reply.h"

namespace orvane {

// The most bytes a portal reply may hold. An upload's or the server check's answer is a handful
// of members; the registry's list names every company with its credentials. Anything larger is
// no reply of the portal's, and reading it on would only cost memory.
inline constexpr std::size_t SHORT_REPLY_LIMIT = std::size_t{1} << 20;
inline constexpr std::size_t REGISTRY_REPLY_LIMIT = std::size_t{16} << 20;

// Deadlines of whole exchanges (HttpRequest::deadline), beside each wait's time-out. An upload
// sends at most some tens of megabytes, which even a slow office line moves in minutes; the
// registry and the diagnostics answer a small request with a small reply. Only a portal (or a
// proxy) that stalls or trickles meets them.
inline constexpr std::chrono::seconds UPLOAD_DEADLINE{std::chrono::minutes(30)};
inline constexpr std::chrono::seconds REGISTRY_DEADLINE{std::chrono::minutes(5)};
inline constexpr std::chrono::seconds DIAGNOSTICS_DEADLINE{std::chrono::minutes(2)};

// Sends the request; exchange failures become a failure PortalReply with the failure's
// description and no log line.
PortalReply exchange_with_portal(const HttpRequest& request, ActivityLog* log);

}  // namespace orvane
