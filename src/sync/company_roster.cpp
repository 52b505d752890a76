/*
 * Builds the roster in one pass: Tally's open companies first, then, if the settings hold master
 * keys and a registry, a report of them to the registry and its list of active companies. Each
 * early return hands back what was gathered so far, so listed stays false unless the list was
 * read. The reporter hears of each step as it happens.
 */
#include "sync/company_roster.h"

#include "app/text_utils.h"
#include "portal/portal_registry.h"
#include "tally/company_list_scanner.h"
#include "tally/reply_scanner.h"
#include "tally/tally_requests.h"

namespace orvane {
namespace {

// An empty string passes; an absent member, null or a number does not.
bool is_text(const nlohmann::json& record, const char* member) {
  auto it = record.find(member);
  return it != record.end() && it->is_string();
}

}  // namespace

ActiveCompany from_active_record(const nlohmann::json& record) {
  ActiveCompany company{AssignedCompany::from_json(record), {}};
  if (!company.record.has_company_id) company.missing.emplace_back("company_id");
  // Without a name Tally would be asked for its current company, whichever that is: another
  // firm's books would go into this company's account.
  if (trim(company.record.name).empty()) company.missing.emplace_back("name");
  if (!record.is_object() || !is_text(record, "api_key")) company.missing.emplace_back("api_key");
  if (!record.is_object() || !is_text(record, "secret_key"))
    company.missing.emplace_back("secret_key");
  return company;
}

namespace {

// The placeholder is added only when the rules ask for it and the reply has a '<' but yields no
// company; a reply without markup leaves the list empty.
std::vector<TallyCompany> open_companies(const std::string& host, const RosterRules& rules) {
  const std::string reply = fetch_companies(host);
  std::vector<TallyCompany> found = parse_companies(reply);
  if (rules.placeholder_for_unnamed_answer && found.empty() && reply.find('<') != std::string::npos)
    found.push_back({PLACEHOLDER_COMPANY, ""});
  return found;
}

// Checking the front is enough, since the placeholder is only ever added to an empty list. An
// entry of that name with a GUID still counts as a company.
bool names_companies(const std::vector<TallyCompany>& open) {
  return !open.empty() && !(open.front().name == PLACEHOLDER_COMPANY && open.front().guid.empty());
}

}  // namespace

CompanyRoster read_company_roster(const AgentSettings& settings, const RosterRules& rules,
                                  RosterReporter& reporter) {
  CompanyRoster roster;
  if (!settings.has_registry() && !rules.ask_tally_without_registry) return roster;
  roster.open = open_companies(settings.tally_host, rules);
  reporter.tally_listed(roster.open);
  if (!settings.has_master_keys()) {
    reporter.master_keys_missing();
    return roster;
  }
  if (!settings.has_registry()) return roster;
  const bool named = names_companies(roster.open);
  // The discovery reply goes to the reporter alone; a refusal does not stop the list request
  // below.
  if (named)
    reporter.discovered(discover_companies_on_server(settings.server_url, settings.master_key,
                                                     settings.master_secret, roster.open));
  if (!named && !rules.list_without_open_companies) return roster;
  const PortalReply listed =
      list_assigned_companies(settings.server_url, settings.master_key, settings.master_secret);
  if (!listed.ok()) {
    roster.list_failed = true;
    reporter.list_failed(listed);
    return roster;
  }
  for (const nlohmann::json& record : listed.list("active"))
    roster.active.push_back(from_active_record(record));
  // Set before the reporter is called, so it sees the finished roster.
  roster.listed = true;
  roster.pending_setup = listed.is_set("pending_setup");
  roster.setup_url = listed.text("setup_url");
  reporter.listed(listed, roster);
  return roster;
}

}  // namespace orvane
