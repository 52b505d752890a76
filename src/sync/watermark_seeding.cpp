#include "sync/watermark_seeding.h"

#include <string>

#include "app/configuration/shared_config.h"
#include "sync/run_policy.h"
#include "sync/watermarks.h"

namespace orvane {
namespace {

std::string seeding_line(const std::string& name, const AlterId& portal, const AlterId& local) {
  std::string line = "\"" + name + "\": resuming from portal AlterID watermark " + portal.str();
  if (!local.is_zero()) line += " (local was " + local.str() + ")";
  return line;
}

}  // namespace

void sync_watermarks_from_server(const std::vector<AssignedCompany>& assigned, SharedConfig& cfg,
                                 const TaggedLog& log) {
  // Decided on config.ini's current values under its lock: a hold that a scheduled run stored a
  // moment ago must stop the raise.
  cfg.update([&](Config& c) {
    for (const AssignedCompany& company : assigned) {
      const StoredVoucherState stored =
          read_voucher_state(c, company.name, company.company_id, DESKTOP_RUN.watermark_reading);
      const VoucherStart start =
          voucher_start(stored, read_portal_watermark(company.last_voucher_alterid));
      if (!start.seeded) continue;
      bind_voucher_state(c, company.name, company.company_id);
      store_company_watermark(c, company.name, start.value);
      if (log) log(seeding_line(company.name, start.value, stored.watermark), "info");
    }
  });
}

}  // namespace orvane
