#pragma once
// Which companies a headless run syncs: the portal's active companies, else the single-account
// identity of config.ini.
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/activity_log.h"
#include "app/config.h"
#include "portal/portal_reply.h"

namespace orvane {

struct HeadlessCompany {
  AssignedCompany record;
  // Members the record needs but lacks (company_id, api_key, secret_key); such a company is
  // reported and skipped.
  std::vector<std::string> missing;
};

struct RegistryCompanies {
  std::vector<HeadlessCompany> companies;
  // Tally's company list or the registry's list failed (it is logged): the companies of the
  // registry were not synced, whatever the single-account fallback does.
  bool failed = false;
};

// Asks Tally for its open companies, reports them to the portal and loads the active ones,
// logging what goes wrong. Empty unless master_key, master_secret and server_url are all set.
RegistryCompanies registry_companies(const SharedConfig& cfg, ActivityLog& log);

// The one company of the single-account identity, when user_id, api_key and server_url are set.
std::vector<HeadlessCompany> single_account_company(const SharedConfig& cfg);

}  // namespace orvane
