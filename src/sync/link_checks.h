#pragma once
// The checks of `--check` that ask another program: Tally, and the portal with its registry.
#include <optional>
#include <string>
#include <vector>

#include "app/check_report.h"
#include "app/configuration/agent_settings.h"
#include "app/configuration/config.h"
#include "app/tally_company.h"

namespace orvane {

// Tally at `tally_host`: its open companies, or nothing when it could not be asked.
std::optional<std::vector<TallyCompany>> check_tally(const std::string& tally_host,
                                                     CheckReport& report);
// The portal at `server_url`: reachable, TLS, proxy, registry, the active companies against
// Tally's open ones (`open` is nothing when Tally could not be asked).
void check_portal(const Config& cfg, const AgentSettings& settings,
                  const std::optional<std::vector<TallyCompany>>& open, CheckReport& report);

}  // namespace orvane
