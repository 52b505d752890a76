#include "sync/headless_run.h"

#include "sync/headless_companies.h"

namespace orvane {
namespace {

std::string company_prefix(const AssignedCompany& record) {
  std::string label = record.name.empty() ? "" : " \"" + record.name + "\"";
  return "[" + record.company_id + label + "] ";
}

std::string join(const std::vector<std::string>& parts) {
  std::string out;
  for (const std::string& part : parts) out += (out.empty() ? "" : ", ") + part;
  return out;
}

void sync_headless_company(const HeadlessCompany& company, const SyncSettings& settings,
                           SharedConfig& cfg, const AppPaths& paths, ActivityLog& log,
                           const HeadlessRunOptions& options) {
  const AssignedCompany& record = company.record;
  const std::string prefix = company_prefix(record);
  if (!company.missing.empty()) {
    // Without its own credentials the company cannot be uploaded; the others go on.
    log.error(prefix + "Headless sync error: the portal's record lacks " + join(company.missing));
    return;
  }
  CompanySyncContext context;
  context.flavour = SyncFlavour::headless;
  context.cfg = &cfg;
  context.config_file = paths.config_file;
  context.log = [&log, &prefix](std::string_view msg, std::string_view tag) {
    log.write(level_for_tag(tag), prefix + std::string(msg));
  };
  context.activity_log = &log;
  context.pause = options.pause;
  sync_company(context, CompanySyncJob{{record.company_id, record.api_key, record.secret_key},
                                       record.name,
                                       settings,
                                       record.last_voucher_alterid});
}

}  // namespace

void run_once_headless(const AppPaths& paths, ActivityLog& log, const HeadlessRunOptions& options) {
  SharedConfig cfg(load_cfg(paths.config_file));
  const SyncSettings settings = read_sync_settings(cfg);
  std::vector<HeadlessCompany> companies = registry_companies(cfg, log);
  if (companies.empty()) companies = single_account_company(cfg);
  if (companies.empty() || settings.server_url.empty()) {
    log.error(
        "Agent not configured — set master_key/master_secret (and server_url) in config.ini.");
    return;
  }
  const std::size_t n = companies.size();
  log.info("=== Headless sync started (" + std::to_string(n) +
           (n == 1 ? " company" : " companies") + ") ===");
  for (const HeadlessCompany& company : companies)
    sync_headless_company(company, settings, cfg, paths, log, options);
  log.info("=== Headless sync complete ===");
}

}  // namespace orvane
