#include "portal/portal_reply.h"

#include <limits>

namespace orvane {
namespace {

// The number as a long long, a fraction cut toward zero; nothing when it lies outside the range
// of long long (the portal may send any JSON number, 1e300 included).
std::optional<long long> whole_number(const nlohmann::json& value) {
  // is_number_integer() holds for unsigned numbers too, so these are told apart first.
  if (value.is_number_unsigned()) {
    const auto n = value.get<unsigned long long>();
    if (n > static_cast<unsigned long long>(std::numeric_limits<long long>::max()))
      return std::nullopt;
    return static_cast<long long>(n);
  }
  if (value.is_number_integer()) return value.get<long long>();
  if (value.is_number_float()) {
    const double d = value.get<double>();
    if (!(d >= -0x1p63 && d < 0x1p63)) return std::nullopt;
    return static_cast<long long>(d);
  }
  return std::nullopt;
}

}  // namespace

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

PortalReply PortalReply::failure(std::string error) {
  return PortalReply(nlohmann::json{{"ok", false}, {"error", std::move(error)}});
}

const nlohmann::json* PortalReply::find(std::string_view member) const {
  if (!obj_.is_object()) return nullptr;
  auto it = obj_.find(std::string(member));
  return it == obj_.end() ? nullptr : &*it;
}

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

std::string PortalReply::text(std::string_view member) const {
  const auto* value = find(member);
  if (!value || value->is_null()) return "";
  if (value->is_string()) return value->get<std::string>();
  return value->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

long long PortalReply::number(std::string_view member, long long fallback) const {
  const auto* value = find(member);
  if (!value) return fallback;
  return whole_number(*value).value_or(fallback);
}

std::string PortalReply::to_text() const {
  return obj_.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

namespace {
std::string text_member(const nlohmann::json& record, const char* name) {
  auto it = record.find(name);
  if (it == record.end() || !it->is_string()) return "";
  return it->get<std::string>();
}
}  // namespace

AssignedCompany AssignedCompany::from_json(const nlohmann::json& record) {
  AssignedCompany company;
  if (!record.is_object()) return company;
  if (auto it = record.find("company_id"); it != record.end()) {
    if (it->is_string()) {
      company.company_id = it->get<std::string>();
      company.has_company_id = true;
    } else if (it->is_number_integer() || it->is_number_unsigned()) {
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
  if (auto it = record.find("last_voucher_alterid"); it != record.end())
    company.last_voucher_alterid = *it;
  if (auto it = record.find("last_sync_at"); it != record.end() && it->is_string())
    company.last_sync_at = it->get<std::string>();
  return company;
}

}  // namespace orvane
