// agent_companies.php: discover registers the names the agent sees in Tally; list hands out the
// companies the user activated, each with its upload credentials and the portal's watermark.
#include "alter_id_digits.h"
#include "credentials.h"
#include "form_parsing.h"
#include "portal_service.h"
#include "sim_text.h"

namespace orvane::portal_sim {
namespace {

// Parameters after the semicolon are dropped, so "application/x-www-form-urlencoded;
// charset=UTF-8" passes. Without a semicolon find gives npos and substr keeps the whole text.
bool is_urlencoded(const std::string& content_type) {
  std::string_view type = content_type;
  return sim_text::iequals(sim_text::trim(type.substr(0, type.find(';'))),
                           "application/x-www-form-urlencoded");
}

// A number when it fits the JSON readers' 64-bit integers, else the digits as text.
nlohmann::ordered_json alterid_json(const std::optional<std::string>& digits) {
  if (!digits) return nullptr;
  // 9223372036854775807 is the largest value that goes out as a number; one more is sent as text,
  // so that no digit is lost.
  if (auto n = digits_as_int64(*digits)) return *n;
  return *digits;
}

nlohmann::ordered_json optional_text_json(const std::optional<std::string>& text) {
  if (!text) return nullptr;
  return *text;
}

// One bad item refuses the whole list, so nothing is registered from a partly valid one. An empty
// array is valid and gives an empty list.
std::optional<std::vector<NamedGuid>> parse_companies_json(const std::string& text) {
  nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
  if (doc.is_discarded() || !doc.is_array()) return std::nullopt;
  std::vector<NamedGuid> out;
  for (const auto& item : doc) {
    if (!item.is_object()) return std::nullopt;
    auto name = item.find("name");
    auto guid = item.find("guid");
    if (name == item.end() || !name->is_string() || name->get<std::string>().empty())
      return std::nullopt;
    if (guid != item.end() && !guid->is_string()) return std::nullopt;
    // A missing guid becomes the empty text, which the store treats as not known yet and fills in
    // when a later discover brings one.
    out.push_back({name->get<std::string>(), guid == item.end() ? "" : guid->get<std::string>()});
  }
  return out;
}

}  // namespace

SimResponse PortalService::companies_unfaulted(const SimRequest& request) {
  if (!is_urlencoded(request.content_type))
    return SimResponse::failure(400, "Expected an application/x-www-form-urlencoded body");
  try {
    FormFields form = parse_urlencoded(request.body);
    // The user is found by key alone and the secret is then compared in constant time. An unknown
    // key and a wrong secret get the same 401, so the answer does not tell which was wrong. Fields
    // left out count as empty, and an empty master_key is refused even if a user is stored with
    // one.
    auto user = store_.user_by_master_key(form.get_or("master_key", ""));
    if (!user || user->master_key.empty() ||
        !constant_time_equal(user->master_secret, form.get_or("master_secret", "")))
      return SimResponse::failure(401, "Invalid master credentials");
    const std::string action = form.get_or("action", "");
    if (action == "discover") return discover(*user, form.get_or("companies_json", ""));
    if (action == "list") return list(*user);
    return SimResponse::failure(400, "Unknown action: " + action);
  } catch (const FormError& e) {
    // Covers the form parsing above; a StoreError from any store call in the block, those inside
    // discover and list included, becomes a 500 instead.
    return SimResponse::failure(400, e.what());
  } catch (const StoreError& e) {
    return SimResponse::failure(500, std::string("Storage failed: ") + e.what());
  }
}

SimResponse PortalService::discover(const User& user, const std::string& companies_json) {
  auto seen = parse_companies_json(companies_json);
  if (!seen)
    return SimResponse::failure(
        400, "Invalid companies_json: expected an array of objects with name and guid");
  DiscoverOutcome outcome = store_.discover(user.id, *seen);
  // Built from the request, not from the store: names come back in the order sent, both new and
  // known ones, repeats included.
  nlohmann::ordered_json names = nlohmann::ordered_json::array();
  for (const auto& company : *seen) names.push_back(company.name);
  return SimResponse::json(200, {{"ok", true},
                                 {"discovered", outcome.discovered},
                                 {"matched_existing", outcome.matched_existing},
                                 {"names_seen", names}});
}

SimResponse PortalService::list(const User& user) {
  nlohmann::ordered_json active = nlohmann::ordered_json::array();
  nlohmann::ordered_json unselected = nlohmann::ordered_json::array();
  for (const auto& c : store_.companies_of_user(user.id)) {
    // An inactive company's credentials are never put in the answer. Its name is given only if
    // discover has seen it; one that was merely added is left out altogether.
    if (!c.active) {
      if (c.discovered) unselected.push_back(c.name);
      continue;
    }
    active.push_back({{"company_id", c.company_id},
                      {"name", c.name},
                      {"api_key", c.api_key},
                      {"secret_key", c.secret_key},
                      {"last_voucher_alterid", alterid_json(c.last_voucher_alterid)},
                      {"last_sync_at", optional_text_json(c.last_sync_at)}});
  }
  // discovered_unselected is the length of discovered_names, so the two agree. The arrays are
  // there even when empty, and the plan's limit is only reported here, not applied to the active
  // list.
  return SimResponse::json(200,
                           {{"ok", true},
                            {"active", active},
                            {"pending_setup", user.pending_setup},
                            {"setup_url", user.setup_url},
                            {"plan", {{"name", user.plan}, {"max_companies", user.max_companies}}},
                            {"discovered_unselected", unselected.size()},
                            {"discovered_names", unselected}});
}

}  // namespace orvane::portal_sim
