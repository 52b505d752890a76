#pragma once
// One exchange with a portal endpoint, its reply turned into a PortalReply.
#include "app/activity_log.h"
#include "app/http_exchange.h"
#include "portal/portal_reply.h"

namespace orvane {

// 2xx: the body decoded as UTF-8 (invalid sequences as U+FFFD) must be a JSON object, else
// "Bad JSON: {first 300 characters}"; a body opening with a byte-order mark counts as not JSON.
// Other statuses: "HTTP {code}: {first 400 characters}". With a log, writes "Server response:
// {first 300 characters}" (INFO) for a 2xx reply and the HTTP line (ERROR) otherwise.
PortalReply portal_reply_from(const HttpResponse& response, ActivityLog* log);

// Sends the request; exchange failures become a failure PortalReply with the failure's
// description and no log line.
PortalReply exchange_with_portal(const HttpRequest& request, ActivityLog* log);

}  // namespace orvane
