#pragma once
// The portal's replies, how a response is read as one, and the company records it hands out.
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/http/http_exchange.h"
#include "app/log/activity_log.h"

namespace orvane {

// A member value counts as set when present and true, a non-zero number, or a non-empty text,
// array or object.
bool json_is_set(const nlohmann::json& value);

// How deep a reply's arrays and objects may nest. Writing a value back as text (for the log)
// goes one call deeper per level, so a reply nested thousands of levels deep would end the
// agent; none of the portal's replies comes near this.
inline constexpr std::size_t MAX_REPLY_DEPTH = 64;

// The reply text as the one JSON object that every portal reply is; nothing when it is not JSON,
// not an object, or nested deeper than MAX_REPLY_DEPTH. For the last, `fault` is set to
// "nested deeper than 64 levels"; otherwise it is left as it was.
std::optional<nlohmann::json> parse_reply_object(std::string_view text, std::string& fault);

// How much of a reply a log line or the screen quotes. The portal's answers are a handful of
// members; one that runs on (a debug dump, a proxy's page) would otherwise put megabytes into the
// log at every upload.
inline constexpr std::size_t QUOTED_REPLY_CHARS = 2000;

// The JSON object of a reply, or the failure object {"ok": false, "error": text}.
class PortalReply {
 public:
  PortalReply() : obj_(nlohmann::json::object()) {}
  explicit PortalReply(nlohmann::json obj) : obj_(std::move(obj)) {}
  static PortalReply failure(std::string error);

  bool is_set(std::string_view member) const;
  bool ok() const { return is_set("ok"); }
  bool has(std::string_view member) const;
  // The member as text: a string as is, other values in JSON form with the values of their
  // credential members masked, "" when absent.
  std::string text(std::string_view member) const;
  // The `error` text, with any credential value that it quotes masked (before the cut), cut
  // after QUOTED_REPLY_CHARS characters with the rest counted.
  std::string error() const;
  // A numeric member as a whole number (a fraction cut toward zero), or the fallback when absent,
  // not a number, or outside the range of long long.
  long long number(std::string_view member, long long fallback = 0) const;
  // A member that should be a list: the array, or an empty one when it is absent or no array.
  const nlohmann::json& list(std::string_view member) const;
  const nlohmann::json& json() const { return obj_; }
  // The whole reply written as text (compact JSON), the values of credential members masked:
  // this is the form the log and the screen get.
  std::string to_text() const;
  // to_text() cut after QUOTED_REPLY_CHARS characters, with "… (N more characters)"; every
  // credential the process knows masked before the cut.
  std::string excerpt() const;

 private:
  const nlohmann::json* find(std::string_view member) const;
  nlohmann::json obj_;
};

// Whether the portal accepted an upload: `ok` is JSON true or a non-zero number and `error` is
// not set. `ok` as the text "false" (or "true") is no acceptance, nor is `ok` beside an error.
bool upload_accepted(const PortalReply& reply);

// The first `chars` characters of a reply text as the log and the screen may show them: the
// values of credential members and every credential the process knows masked before the cut,
// also one that the cut leaves unfinished.
std::string reply_excerpt(std::string_view text, std::size_t chars);
// "Bad JSON: {first 300 characters}", or "Bad JSON: {fault}" when parse_reply_object gave one.
std::string bad_json_error(std::string_view text, const std::string& fault);
// "HTTP {code}: {first 400 characters}".
std::string http_status_error(long status, std::string_view text);

// A body that opens with a UTF-8 byte-order mark: the uploads and the registry take it for no
// JSON; the server check reads past the mark.
enum class ByteOrderMark { not_json, skipped };

// A response read as a portal reply: the reply, or the failure that says why it holds none.
struct ReplyReading {
  std::optional<PortalReply> reply;
  std::string failure;  // http_status_error or bad_json_error when there is no reply

  // The reply, or the failure object carrying the failure as its `error`.
  PortalReply or_failure() const { return reply ? *reply : PortalReply::failure(failure); }
};

// The one reader of portal replies. 2xx: the body decoded as UTF-8 (invalid sequences as
// U+FFFD) must be a JSON object nested at most MAX_REPLY_DEPTH levels (parse_reply_object), else
// bad_json_error. Other statuses: http_status_error.
ReplyReading read_portal_reply(const HttpResponse& response, ByteOrderMark bom);

// read_portal_reply with a byte-order mark taken for no JSON, as a PortalReply. With a log
// (uploads), writes "Server response: {first 300 characters}" for a 2xx reply, at INFO when the
// upload was accepted (upload_accepted) and at WARNING when not, and the HTTP line (ERROR)
// otherwise.
PortalReply portal_reply_from(const HttpResponse& response, ActivityLog* log);

// One element of the list reply's `active`: a company activated for sync.
struct AssignedCompany {
  std::string company_id;  // number or text, used as text; "" when absent or out of range
  bool has_company_id = false;
  std::string name;
  std::string api_key;
  std::string secret_key;
  nlohmann::json last_voucher_alterid;  // as the portal sent it; null when absent
  std::optional<std::string> last_sync_at;

  // Never throws: members of unexpected types read as absent.
  static AssignedCompany from_json(const nlohmann::json& record);
};

}  // namespace orvane
