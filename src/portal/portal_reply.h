#pragma once
// The portal's replies and the company records it hands out.
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace orvane {

// A member value counts as set when present and true, a non-zero number, or a non-empty text,
// array or object.
bool json_is_set(const nlohmann::json& value);

// The JSON object of a reply, or the failure object {"ok": false, "error": text}.
class PortalReply {
 public:
  PortalReply() : obj_(nlohmann::json::object()) {}
  explicit PortalReply(nlohmann::json obj) : obj_(std::move(obj)) {}
  static PortalReply failure(std::string error);

  bool is_set(std::string_view member) const;
  bool ok() const { return is_set("ok"); }
  bool has(std::string_view member) const;
  // The member as text: a string as is, other values in JSON form, "" when absent.
  std::string text(std::string_view member) const;
  std::string error() const { return text("error"); }
  // A numeric member as a whole number (a fraction cut toward zero), or the fallback when absent,
  // not a number, or outside the range of long long.
  long long number(std::string_view member, long long fallback = 0) const;
  // A member that should be a list: the array, or an empty one when it is absent or no array.
  const nlohmann::json& list(std::string_view member) const;
  const nlohmann::json& json() const { return obj_; }
  // The whole reply written as text (compact JSON).
  std::string to_text() const;

 private:
  const nlohmann::json* find(std::string_view member) const;
  nlohmann::json obj_;
};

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
