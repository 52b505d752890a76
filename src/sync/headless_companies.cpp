#include "sync/headless_companies.h"

#include "portal/portal_registry.h"
#include "sync/sync_settings.h"
#include "tally/reply_scanner.h"
#include "tally/tally_requests.h"

namespace orvane {
namespace {

bool is_text(const nlohmann::json& record, const char* member) {
  auto it = record.find(member);
  return it != record.end() && it->is_string();
}

HeadlessCompany from_active_record(const nlohmann::json& record) {
  HeadlessCompany company{AssignedCompany::from_json(record), {}};
  if (!company.record.has_company_id) company.missing.emplace_back("company_id");
  if (!record.is_object() || !is_text(record, "api_key")) company.missing.emplace_back("api_key");
  if (!record.is_object() || !is_text(record, "secret_key"))
    company.missing.emplace_back("secret_key");
  return company;
}

std::vector<HeadlessCompany> active_companies(const PortalReply& reply) {
  std::vector<HeadlessCompany> companies;
  for (const nlohmann::json& record : reply.list("active"))
    companies.push_back(from_active_record(record));
  return companies;
}

}  // namespace

RegistryCompanies registry_companies(const SharedConfig& cfg, ActivityLog& log) {
  const std::string host = cfg.agent_value("tally_host", DEFAULT_TALLY_HOST);
  const std::string server_url = cfg.agent_value("server_url");
  const std::string master_key = cfg.agent_value("master_key");
  const std::string master_secret = cfg.agent_value("master_secret");
  if (master_key.empty() || master_secret.empty() || server_url.empty()) return {};
  try {
    const std::vector<TallyCompany> open = parse_companies(fetch_companies(host));
    if (!open.empty()) discover_companies_on_server(server_url, master_key, master_secret, open);
    const PortalReply reply = list_assigned_companies(server_url, master_key, master_secret);
    if (!reply.ok()) {
      log.error("Could not load company list: " + reply.error());
      return {{}, true};
    }
    if (reply.is_set("pending_setup")) {
      const std::string where = reply.has("setup_url") ? reply.text("setup_url") : "the portal";
      log.warning("No companies activated yet — visit " + where + " to select companies.");
    }
    return {active_companies(reply), false};
  } catch (const std::exception& e) {
    log.error(std::string("Company discovery failed: ") + e.what());
    return {{}, true};
  }
}

std::vector<HeadlessCompany> single_account_company(const SharedConfig& cfg) {
  const std::string user_id = cfg.agent_value("user_id");
  const std::string api_key = cfg.agent_value("api_key");
  if (user_id.empty() || api_key.empty() || cfg.agent_value("server_url").empty()) return {};
  HeadlessCompany company;
  company.record.company_id = user_id;
  company.record.has_company_id = true;
  company.record.api_key = api_key;
  company.record.secret_key = cfg.agent_value("secret_key");
  return {company};
}

}  // namespace orvane
