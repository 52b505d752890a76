/*
 * Sends one request and turns the outcome, an HttpError included, into a PortalReply for the
 * caller.
 */
#include "portal/portal_exchange.h"

namespace orvane {

PortalReply exchange_with_portal(const HttpRequest& request, ActivityLog* log) {
  HttpResponse response;
  try {
    response = http_exchange(request);
  } catch (const HttpError& e) {
    return PortalReply::failure(e.what());
  }
  return portal_reply_from(response, log);
}

}  // namespace orvane
