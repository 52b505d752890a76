#pragma once
// One exchange with a portal endpoint, its reply turned into a PortalReply.
#include "app/activity_log.h"
#include "app/http_exchange.h"
#include "portal/portal_reply.h"

namespace orvane {

// The most bytes a portal reply may hold. An upload's or the server check's answer is a handful
// of members; the registry's list names every company with its credentials. Anything larger is
// no reply of the portal's, and reading it on would only cost memory.
inline constexpr std::size_t SHORT_REPLY_LIMIT = std::size_t{1} << 20;
inline constexpr std::size_t REGISTRY_REPLY_LIMIT = std::size_t{16} << 20;

// The first `chars` characters of a reply text as the log and the screen may show them: the
// values of credential members masked, also one that the cut leaves unfinished.
std::string reply_excerpt(std::string_view text, std::size_t chars);
// "Bad JSON: {first 300 characters}", or "Bad JSON: {fault}" when parse_reply_object gave one.
std::string bad_json_error(std::string_view text, const std::string& fault);
// "HTTP {code}: {first 400 characters}".
std::string http_status_error(long status, std::string_view text);

// 2xx: the body decoded as UTF-8 (invalid sequences as U+FFFD) must be a JSON object nested at
// most MAX_REPLY_DEPTH levels (parse_reply_object), else bad_json_error; a body opening with a
// byte-order mark counts as not JSON. Other statuses: http_status_error. With a log (uploads),
// writes "Server response: {first 300 characters}" for a 2xx reply, at INFO when the upload was
// accepted (upload_accepted) and at WARNING when not, and the HTTP line (ERROR) otherwise.
PortalReply portal_reply_from(const HttpResponse& response, ActivityLog* log);

// Sends the request; exchange failures become a failure PortalReply with the failure's
// description and no log line.
PortalReply exchange_with_portal(const HttpRequest& request, ActivityLog* log);

}  // namespace orvane
