/*
 * Reads HTTP answers from the portal into PortalReply objects and gives tolerant access to their
 * members. The body's invalid UTF-8 is replaced, the status checked, the nesting depth measured
 * and the JSON parsed, in that order; the first step that fails supplies the error text. The
 * accessors return a fallback for a missing or unsuitable member instead of throwing. Text quoted
 * in errors and logs goes through the credential masking helpers, and AssignedCompany::from_json
 * registers the keys it reads with remember_secret.
 */
#include "portal/portal_reply.h"

#include <limits>

#include "app/log/known_secrets.h"
#include "app/text_utils.h"
#include "portal/credential_masking.h"

namespace orvane {
namespace {

constexpr std::size_t kShownReplyChars = 300;
constexpr std::size_t kShownErrorChars = 400;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The number as a long long, a fraction cut toward zero; nothing when it lies outside the range
// of long long (the portal may send any JSON number, 1e300 included).
std::optional<long long> whole_number(const nlohmann::json& value) {
  // is_number_integer() holds for unsigned numbers too, so these are told apart first.
  if (value.is_number_unsigned()) {
    const auto n = value.get<unsigned long long>();
    // A value above the maximum of long long would turn negative in the cast.
    if (n > static_cast<unsigned long long>(std::numeric_limits<long long>::max()))
      return std::nullopt;
    return static_cast<long long>(n);
  }
  if (value.is_number_integer()) return value.get<long long>();
  if (value.is_number_float()) {
    const double d = value.get<double>();
    // Both bounds are exact as doubles: -2^63 still fits and 2^63 is the first value that does
    // not. Written as a negation, the test also turns away NaN, for which every comparison is
    // false. Casting an unfit double would be undefined behaviour.
    if (!(d >= -0x1p63 && d < 0x1p63)) return std::nullopt;
    return static_cast<long long>(d);
  }
  return std::nullopt;
}

// Whether the arrays and objects of a JSON text nest deeper than `limit`; brackets inside strings
// do not count. The text need not be valid JSON.
bool nested_deeper_than(std::string_view text, std::size_t limit) {
  std::size_t depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\')
        ++i;
      else if (c == '"')
        in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      // With limit 2, "[[" passes and the third bracket of "[[[" returns true at once, without
      // reading on.
      if (++depth > limit) return true;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return false;
}

// Masking works on the parsed value, before it becomes text. The replace handler matters because
// dump would otherwise throw on a string that is not valid UTF-8.
std::string masked_json_text(const nlohmann::json& value) {
  return with_credentials_masked(value).dump(-1, ' ', false,
                                             nlohmann::json::error_handler_t::replace);
}

}  // namespace

// Depth is measured before parsing, so a hostilely nested text never becomes a tree. `fault` is
// set for that case alone; for other failures it stays as it was, and bad_json_error then quotes
// the text instead.
std::optional<nlohmann::json> parse_reply_object(std::string_view text, std::string& fault) {
  if (nested_deeper_than(text, MAX_REPLY_DEPTH)) {
    fault = "nested deeper than " + std::to_string(MAX_REPLY_DEPTH) + " levels";
    return std::nullopt;
  }
  auto parsed = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  // A failed parse yields a discarded value, which is no object either, so this one test covers
  // both cases.
  if (!parsed.is_object()) return std::nullopt;
  return parsed;
}

// Needs a true or non-zero "ok" and no set "error": {"ok": 1, "error": ""} is accepted, {"ok":
// true, "error": "x"} is not. Strings do not count as "ok", so "false" cannot pass for being
// non-empty.
bool upload_accepted(const PortalReply& reply) {
  const nlohmann::json& json = reply.json();
  const auto ok = json.is_object() ? json.find("ok") : json.end();
  if (ok == json.end() || !(ok->is_boolean() || ok->is_number())) return false;
  return json_is_set(*ok) && !reply.is_set("error");
}

// Zero, false, null and empty strings, arrays or objects count as unset. Strings are judged by
// length alone, so "0" is set.
bool json_is_set(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::boolean:
      return value.get<bool>();
    case nlohmann::json::value_t::number_integer:
      return value.get<long long>() != 0;
    case nlohmann::json::value_t::number_unsigned:
      return value.get<unsigned long long>() != 0;
    case nlohmann::json::value_t::number_float:
      return value.get<double>() != 0.0;
    case nlohmann::json::value_t::string:
      return !value.get_ref<const std::string&>().empty();
    case nlohmann::json::value_t::array:
    case nlohmann::json::value_t::object:
      return !value.empty();
    default:
      return false;
  }
}

// Gives local failures the same shape as a refusal from the portal, so callers can check both
// through upload_accepted and error.
PortalReply PortalReply::failure(std::string error) {
  return PortalReply(nlohmann::json{{"ok", false}, {"error", std::move(error)}});
}

const nlohmann::json* PortalReply::find(std::string_view member) const {
  if (!obj_.is_object()) return nullptr;
  auto it = obj_.find(std::string(member));
  return it == obj_.end() ? nullptr : &*it;
}

// The fallback is static because a reference is returned. A reference to a real list stays valid
// only as long as this reply's JSON does.
const nlohmann::json& PortalReply::list(std::string_view member) const {
  static const nlohmann::json none = nlohmann::json::array();
  const auto* value = find(member);
  return value && value->is_array() ? *value : none;
}

bool PortalReply::has(std::string_view member) const {
  return find(member) != nullptr;
}

bool PortalReply::is_set(std::string_view member) const {
  const auto* value = find(member);
  return value && json_is_set(*value);
}

// A string comes back as it is, without masking; other values become masked JSON text, so the
// number 42 gives "42". Missing and null both give "".
std::string PortalReply::text(std::string_view member) const {
  const auto* value = find(member);
  if (!value || value->is_null()) return "";
  if (value->is_string()) return value->get<std::string>();
  return masked_json_text(*value);
}

// Since text returns strings unmasked, the masking function is passed along here.
std::string PortalReply::error() const {
  return masked_excerpt(text("error"), QUOTED_REPLY_CHARS, text_with_credentials_masked);
}

// The fallback also covers non-numbers and values beyond long long: 7.9 gives 7, but the string
// "12" gives the fallback.
long long PortalReply::number(std::string_view member, long long fallback) const {
  const auto* value = find(member);
  if (!value) return fallback;
  return whole_number(*value).value_or(fallback);
}

std::string PortalReply::to_text() const {
  return masked_json_text(obj_);
}

std::string PortalReply::excerpt() const {
  return masked_excerpt(to_text(), QUOTED_REPLY_CHARS);
}

std::string reply_excerpt(std::string_view text, std::size_t chars) {
  return masked_prefix(text, chars, text_with_credentials_masked);
}

std::string bad_json_error(std::string_view text, const std::string& fault) {
  return "Bad JSON: " + (fault.empty() ? reply_excerpt(text, kShownReplyChars) : fault);
}

std::string http_status_error(long status, std::string_view text) {
  return "HTTP " + std::to_string(status) + ": " + reply_excerpt(text, kShownErrorChars);
}

namespace {

bool is_success_status(long status) {
  return status >= 200 && status <= 299;
}

// Every portal reply is one object; any other JSON value is as unusable as no JSON.
ReplyReading reading_of_body(std::string_view text, ByteOrderMark bom) {
  if (text.starts_with(kByteOrderMark)) {
    // The refusal has to come before the parse, because the JSON parser skips a leading byte order
    // mark by itself.
    if (bom == ByteOrderMark::not_json) return {std::nullopt, bad_json_error(text, "")};
    text.remove_prefix(kByteOrderMark.size());
  }
  std::string fault;
  if (auto parsed = parse_reply_object(text, fault)) return {PortalReply(std::move(*parsed)), ""};
  return {std::nullopt, bad_json_error(text, fault)};
}

}  // namespace

ReplyReading read_portal_reply(const HttpResponse& response, ByteOrderMark bom) {
  const std::string text = utf8_replace_invalid(response.body);
  // The status decides before the body is looked at, so an error status with a well-formed JSON
  // body is still a failure.
  if (!is_success_status(response.status))
    return {std::nullopt, http_status_error(response.status, text)};
  return reading_of_body(text, bom);
}

// A null log changes only the logging. A success status is logged as information when
// upload_accepted holds and as a warning otherwise; any other status logs the failure text as an
// error.
PortalReply portal_reply_from(const HttpResponse& response, ActivityLog* log) {
  const ReplyReading reading = read_portal_reply(response, ByteOrderMark::not_json);
  PortalReply reply = reading.or_failure();
  if (!log) return reply;
  if (is_success_status(response.status))
    log->write(
        upload_accepted(reply) ? LogLevel::info : LogLevel::warning,
        "Server response: " + reply_excerpt(utf8_replace_invalid(response.body), kShownReplyChars));
  else
    log->error(reading.failure);
  return reply;
}

namespace {
std::string text_member(const nlohmann::json& record, const char* name) {
  auto it = record.find(name);
  if (it == record.end() || !it->is_string()) return "";
  return it->get<std::string>();
}
}  // namespace

// Never rejects a record: unusable members keep their defaults, and has_company_id tells an absent
// id from an empty one.
AssignedCompany AssignedCompany::from_json(const nlohmann::json& record) {
  AssignedCompany company;
  if (!record.is_object()) return company;
  if (auto it = record.find("company_id"); it != record.end()) {
    if (it->is_string()) {
      company.company_id = it->get<std::string>();
      company.has_company_id = true;
    } else if (it->is_number_integer() || it->is_number_unsigned()) {
      // Dumping keeps every digit, even of unsigned ids beyond long long, and makes 17 and "17"
      // the same id.
      company.company_id = it->dump();
      company.has_company_id = true;
    } else if (auto id = it->is_number_float() ? whole_number(*it) : std::nullopt) {
      company.company_id = std::to_string(*id);
      company.has_company_id = true;
    }
  }
  company.name = text_member(record, "name");
  company.api_key = text_member(record, "api_key");
  company.secret_key = text_member(record, "secret_key");
  // The company's upload keys, known from now on to whatever this process logs or shows.
  remember_secret(company.api_key);
  remember_secret(company.secret_key);
  if (auto it = record.find("last_voucher_alterid"); it != record.end())
    company.last_voucher_alterid = *it;
  if (auto it = record.find("last_sync_at"); it != record.end() && it->is_string())
    company.last_sync_at = it->get<std::string>();
  return company;
}

}  // namespace orvane
