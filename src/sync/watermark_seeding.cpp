#include "sync/watermark_seeding.h"

#include "sync/sync_time_text.h"
#include "sync/watermark_key.h"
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
                                                       SharedConfig& cfg,
                                                       const std::filesystem::path& config_file,
                                                       const TaggedLog& log) {
  bool changed = false;
  std::optional<std::string> most_recent;
  for (const AssignedCompany& company : assigned) {
    const std::string key = watermark_key(company.name);
    const AlterId portal = read_portal_watermark(company.last_voucher_alterid);
    const bool raised = cfg.with([&](Config& c) {
      const AlterId local = read_stored_watermark(c, key, WatermarkReading::lenient);
      if (!(portal > local) || read_resend_hold(c, company.name)) return false;
      store_watermark(c, key, portal);
      if (log) log(seeding_line(company.name, portal, local), "info");
      return true;
    });
    changed = changed || raised;
    if (company.last_sync_at && !company.last_sync_at->empty() &&
        (!most_recent || *company.last_sync_at > *most_recent))
      most_recent = company.last_sync_at;
  }
  if (changed) cfg.save(config_file);
  if (!most_recent) return std::nullopt;
  return "Last sync: " + portal_time_text(*most_recent);
}

}  // namespace orvane
