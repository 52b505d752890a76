#pragma once
// What the store holds, for `portal-sim show` and GET /control/state: per company its vouchers,
// highest ALTERID, last sync and bundles. Secrets are left out.
#include <string>

#include <nlohmann/json.hpp>

#include "portal_store.h"

namespace orvane::portal_sim {

nlohmann::ordered_json store_report(PortalStore& store, bool with_vouchers);
std::string store_report_text(PortalStore& store);

}  // namespace orvane::portal_sim
