/*
 * Renders the store's users and company summaries in two forms, a JSON object and plain text with
 * one line per user or company. Both read the users first and then the summaries, and keep the
 * order the store returns. A missing ALTERID or sync time becomes null in JSON and "-" in text.
 */
#include "store_report.h"

#include <sstream>

namespace orvane::portal_sim {
namespace {

nlohmann::ordered_json text_or_null(const std::optional<std::string>& text) {
  // Yields JSON null, so the key stays in the object even without a value.
  if (!text) return nullptr;
  return *text;
}

nlohmann::ordered_json voucher_list(PortalStore& store, std::int64_t company_id) {
  // Made an array explicitly: a default value would be written as null, not [], for a company
  // without vouchers.
  nlohmann::ordered_json out = nlohmann::ordered_json::array();
  for (const auto& v : store.vouchers_of(company_id))
    out.push_back({{"guid", v.guid}, {"alterid", text_or_null(v.alterid)}, {"date", v.date}});
  return out;
}

}  // namespace

nlohmann::ordered_json store_report(PortalStore& store, bool with_vouchers) {
  nlohmann::ordered_json users = nlohmann::ordered_json::array();
  for (const auto& u : store.users())
    users.push_back({{"name", u.name},
                     {"plan", u.plan},
                     {"max_companies", u.max_companies},
                     {"status", u.status},
                     {"pending_setup", u.pending_setup},
                     {"setup_url", u.setup_url}});
  nlohmann::ordered_json companies = nlohmann::ordered_json::array();
  for (const auto& s : store.summaries()) {
    const Company& c = s.company;
    // The ordered type writes keys in the order given here, so moving a line changes the output.
    nlohmann::ordered_json entry = {{"company_id", c.company_id},
                                    {"user", s.user_name},
                                    {"name", c.name},
                                    {"guid", c.guid},
                                    {"active", c.active},
                                    {"discovered", c.discovered},
                                    {"vouchers", s.vouchers},
                                    {"highest_alterid", text_or_null(c.last_voucher_alterid)},
                                    {"last_sync_at", text_or_null(c.last_sync_at)},
                                    {"bundles", s.bundles}};
    // Costs one more store read per company. Without the flag the key is absent, while "vouchers"
    // from the summary is there either way.
    if (with_vouchers) entry["voucher_list"] = voucher_list(store, c.company_id);
    companies.push_back(std::move(entry));
  }
  return {{"users", users}, {"companies", companies}};
}

std::string store_report_text(PortalStore& store) {
  std::ostringstream out;
  for (const auto& u : store.users()) {
    out << "user " << u.name << "  plan " << u.plan << " (max " << u.max_companies << ")  "
        << u.status << (u.pending_setup ? "  pending setup " + u.setup_url : "") << "\n";
  }
  for (const auto& s : store.summaries()) {
    const Company& c = s.company;
    // Active wins over discovered: a company with both flags prints "active", one with only the
    // second "discovered", and one with neither "inactive".
    out << "company " << c.company_id << " \"" << c.name << "\"  user " << s.user_name << "  "
        << (c.active ? "active" : (c.discovered ? "discovered" : "inactive")) << "  vouchers "
        << s.vouchers << "  highest ALTERID " << c.last_voucher_alterid.value_or("-")
        << "  last sync " << c.last_sync_at.value_or("-") << "  bundles " << s.bundles << "\n";
  }
  return out.str();
}

}  // namespace orvane::portal_sim
