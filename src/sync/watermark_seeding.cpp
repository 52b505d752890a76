#include "sync/watermark_seeding.h"

#include "sync/run_policy.h"
#include "sync/sync_time_text.h"
#include "sync/watermarks.h"

namespace orvane {
namespace {

std::string seeding_line(const std::string& name, const AlterId& portal, const AlterId& local) {
  std::string line = "\"" + name + "\": resuming from portal AlterID watermark " + portal.str();
  if (!local.is_zero()) line += " (local was " + local.str() + ")";
  return line;
}

}  // namespace

std::optional<std::string> sync_watermarks_from_server(const std::vector<AssignedCompany>& assigned,
                                                       SharedConfig& cfg, const TaggedLog& log) {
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
  std::optional<std::string> most_recent;
  for (const AssignedCompany& company : assigned)
    if (company.last_sync_at && !company.last_sync_at->empty() &&
        (!most_recent || *company.last_sync_at > *most_recent))
      most_recent = company.last_sync_at;
  if (!most_recent) return std::nullopt;
  return "Last sync: " + portal_time_text(*most_recent);
}

}  // namespace orvane
