#pragma once
// Which companies a headless run syncs: the portal's active companies, else the single-account
// identity of config.ini.
#include <vector>

#include "app/configuration/config.h"
#include "app/configuration/shared_config.h"
#include "app/log/activity_log.h"
#include "sync/company_roster.h"

namespace orvane {

struct RegistryCompanies {
  std::vector<ActiveCompany> companies;
  // Tally's company list or the registry's list failed (it is logged): the companies of the
  // registry were not synced, whatever the single-account fallback does.
  bool failed = false;
};

// The company roster as a headless run takes it, logging what goes wrong. Empty unless
// master_key, master_secret and server_url are all set.
RegistryCompanies registry_companies(const AgentSettings& settings, ActivityLog& log);

// The one company of the single-account identity, when user_id, api_key and server_url are set.
std::vector<ActiveCompany> single_account_company(const AgentSettings& settings);

}  // namespace orvane
