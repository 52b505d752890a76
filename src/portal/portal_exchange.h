#pragma once
// One exchange with a portal endpoint, its reply read as a PortalReply (portal_reply.h).
#include "app/activity_log.h"
#include "app/http_exchange.h"
#include "portal/portal_reply.h"

namespace orvane {

// The most bytes a portal reply may hold. An upload's or the server check's answer is a handful
// of members; the registry's list names every company with its credentials. Anything larger is
// no reply of the portal's, and reading it on would only cost memory.
inline constexpr std::size_t SHORT_REPLY_LIMIT = std::size_t{1} << 20;
inline constexpr std::size_t REGISTRY_REPLY_LIMIT = std::size_t{16} << 20;

// Sends the request; exchange failures become a failure PortalReply with the failure's
// description and no log line.
PortalReply exchange_with_portal(const HttpRequest& request, ActivityLog* log);

}  // namespace orvane
