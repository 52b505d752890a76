#pragma once
// The company roster: Tally's open companies, reported to the portal's registry, and the
// companies the portal activated for this agent. One procedure serves the desktop's connect and
// the start of a headless run; what each run mode tells the user is its reporter's.
#include <string>
#include <vector>

#include "app/configuration/agent_settings.h"
#include "app/tally_company.h"
#include "portal/portal_reply.h"
#include "sync/run_policy.h"

namespace orvane {

// A company the portal activated.
struct ActiveCompany {
  AssignedCompany record;
  // Members the record needs but lacks (company_id, api_key, secret_key); such a company cannot
  // be uploaded.
  std::vector<std::string> missing;
};

struct CompanyRoster {
  std::vector<TallyCompany> open;     // as Tally listed them (with the placeholder, if any)
  std::vector<ActiveCompany> active;  // as the portal listed them
  bool listed = false;                // the portal's list was read
  bool list_failed = false;           // the portal refused the list
  bool pending_setup = false;
  std::string setup_url;
};

// What happened while the roster was taken, in order; every step is optional to hear.
class RosterReporter {
 public:
  virtual ~RosterReporter() = default;
  virtual void tally_listed(const std::vector<TallyCompany>& /*open*/) {}
  virtual void master_keys_missing() {}
  virtual void discovered(const PortalReply& /*reply*/) {}
  virtual void listed(const PortalReply& /*reply*/, const CompanyRoster& /*roster*/) {}
  virtual void list_failed(const PortalReply& /*reply*/) {}
};

// Asks Tally for its open companies, reports them to the portal's registry and loads the
// companies it activated. Tally failing throws; the portal's failures are reported and kept in
// the roster.
CompanyRoster read_company_roster(const AgentSettings& settings, const RosterRules& rules,
                                  RosterReporter& reporter);

// One record of the registry's "active" list, with the members it lacks.
ActiveCompany from_active_record(const nlohmann::json& record);

// The name under which a Tally answer without company names is shown.
inline constexpr const char* PLACEHOLDER_COMPANY = "(Company open in Tally)";

}  // namespace orvane
