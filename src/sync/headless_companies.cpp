/*
 * Gives a headless run its companies from two sources: the portal's roster, and the identity
 * written in the settings. The caller asks the roster first and takes the second only when the
 * first gave no company. A roster that fails is logged and handed back as a flag beside the list,
 * so the run can still use the fallback and yet end as failed.
 */
#include "sync/headless_companies.h"
#include "app/configuration/shared_config.h"

namespace orvane {
namespace {

// A headless run tells only what goes wrong and what the user must do.
class HeadlessRosterLog : public RosterReporter {
 public:
  explicit HeadlessRosterLog(ActivityLog& log) : log_(log) {}

  void list_failed(const PortalReply& reply) override {
    log_.error("Could not load company list: " + reply.error());
  }
  void listed(const PortalReply& reply, const CompanyRoster& roster) override {
    if (!roster.pending_setup) return;
    const std::string where = reply.has("setup_url") ? reply.text("setup_url") : "the portal";
    log_.warning("No companies activated yet — visit " + where + " to select companies.");
  }

 private:
  ActivityLog& log_;
};

}  // namespace

RegistryCompanies registry_companies(const AgentSettings& settings, ActivityLog& log) {
  HeadlessRosterLog reporter(log);
  try {
    CompanyRoster roster = read_company_roster(settings, HEADLESS_RUN.roster, reporter);
    return {std::move(roster.active), roster.list_failed};
  } catch (const std::exception& e) {
    log.error(std::string("Company discovery failed: ") + e.what());
    // The flag keeps an exception apart from a roster that is merely empty, which the caller
    // reports as a missing configuration.
    return {{}, true};
  }
}

std::vector<ActiveCompany> single_account_company(const AgentSettings& settings) {
  // An empty secret_key does not stop the fallback; it is copied into the record as it is.
  if (settings.user_id.empty() || settings.api_key.empty() || settings.server_url.empty())
    return {};
  ActiveCompany company;
  company.record.company_id = settings.user_id;
  company.record.has_company_id = true;
  company.record.api_key = settings.api_key;
  company.record.secret_key = settings.secret_key;
  return {company};
}

}  // namespace orvane
