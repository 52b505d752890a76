#include "portal/portal_exchange.h"

#include <string>

#include "app/text_utils.h"

namespace orvane {
namespace {

constexpr std::size_t kShownReplyChars = 300;
constexpr std::size_t kShownErrorChars = 400;

bool starts_with_bom(std::string_view text) {
  return text.starts_with("\xEF\xBB\xBF");
}

}  // namespace

PortalReply portal_reply_from(const HttpResponse& response, ActivityLog* log) {
  const std::string text = utf8_replace_invalid(response.body);
  if (response.status >= 200 && response.status <= 299) {
    const std::string_view shown = utf8_prefix(text, kShownReplyChars);
    if (log) log->info("Server response: " + std::string(shown));
    if (!starts_with_bom(text)) {
      auto parsed = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
      // Every portal reply is one object; any other JSON value is as unusable as no JSON.
      if (parsed.is_object()) return PortalReply(std::move(parsed));
    }
    return PortalReply::failure("Bad JSON: " + std::string(shown));
  }
  std::string error = "HTTP " + std::to_string(response.status) + ": " +
                      std::string(utf8_prefix(text, kShownErrorChars));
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
