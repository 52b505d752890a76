#include "portal/portal_exchange.h"

#include <string>

#include "app/text_utils.h"
#include "portal/credential_masking.h"

namespace orvane {
namespace {

constexpr std::size_t kShownReplyChars = 300;
constexpr std::size_t kShownErrorChars = 400;

bool starts_with_bom(std::string_view text) {
  return text.starts_with("\xEF\xBB\xBF");
}

// Every portal reply is one object; any other JSON value is as unusable as no JSON.
PortalReply reply_from_text(std::string_view text) {
  std::string fault;
  if (!starts_with_bom(text)) {
    if (auto parsed = parse_reply_object(text, fault)) return PortalReply(std::move(*parsed));
  }
  return PortalReply::failure(bad_json_error(text, fault));
}

}  // namespace

std::string reply_excerpt(std::string_view text, std::size_t chars) {
  return text_with_credentials_masked(utf8_prefix(text, chars));
}

std::string bad_json_error(std::string_view text, const std::string& fault) {
  return "Bad JSON: " + (fault.empty() ? reply_excerpt(text, kShownReplyChars) : fault);
}

std::string http_status_error(long status, std::string_view text) {
  return "HTTP " + std::to_string(status) + ": " + reply_excerpt(text, kShownErrorChars);
}

PortalReply portal_reply_from(const HttpResponse& response, ActivityLog* log) {
  const std::string text = utf8_replace_invalid(response.body);
  if (response.status >= 200 && response.status <= 299) {
    PortalReply reply = reply_from_text(text);
    if (log)
      log->write(upload_accepted(reply) ? LogLevel::info : LogLevel::warning,
                 "Server response: " + reply_excerpt(text, kShownReplyChars));
    return reply;
  }
  std::string error = http_status_error(response.status, text);
  if (log) log->error(error);
  return PortalReply::failure(std::move(error));
}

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
