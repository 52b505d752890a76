#include "sync/headless_run.h"

#include "app/configuration/shared_config.h"
#include "app/exit_status.h"
#include "app/left_over_files.h"
#include "sync/company_loop.h"
#include "sync/headless_companies.h"
#include "sync/headless_lines.h"

namespace orvane {
namespace {

// Whether the company synced cleanly; every failure is in the log.
bool sync_headless_company(const ActiveCompany& company, const std::vector<ActiveCompany>& all,
                           const AgentSettings& settings, SharedConfig& cfg, ActivityLog& log,
                           const HeadlessRunOptions& options, LockWaitBudget& company_lock_budget) {
  const AssignedCompany& record = company.record;
  const HeadlessCompanyLines lines(log, record);
  if (!company.missing.empty()) {
    // Without its own credentials the company cannot be uploaded; the others go on.
    lines.record_lacks(company.missing);
    return false;
  }
  CompanySyncContext context;
  context.cfg = &cfg;
  context.policy = HEADLESS_RUN;
  context.activity_log = &log;
  context.spool_threshold = options.spool_threshold;
  context.company_lock_budget = &company_lock_budget;
  const CompanySyncResult result = sync_company(
      context,
      CompanySyncJob{
          {record.company_id, record.api_key, record.secret_key},
          record.name,
          settings,
          record.last_voucher_alterid,
          key_sharers(record.name, record.company_id, all,
                      [](const ActiveCompany& c) -> const AssignedCompany& { return c.record; })},
      [&lines](const CompanySyncEvent& event) { lines.tell(event); });
  lines.ended(result);
  return result.clean();
}

}  // namespace

int run_once_headless(const AppPaths& paths, ActivityLog& log, const HeadlessRunOptions& options) {
  // Without config.ini's lock no watermark or hold could be stored: nothing is sent.
  if (!remove_left_over_files(paths.config_file, log)) return exit_status::sync_failed;
  SharedConfig cfg = SharedConfig::load(paths.config_file);
  const AgentSettings settings = read_agent_settings(cfg);
  for (const OddSetting& odd : settings.odd_values) log.warning(odd.text());
  RegistryCompanies registry = registry_companies(settings, log);
  std::vector<ActiveCompany> companies = std::move(registry.companies);
  if (companies.empty()) companies = single_account_company(settings);
  if (companies.empty() || settings.server_url.empty()) {
    // With Tally or the registry failing, the configuration may be fine and the run still failed.
    if (registry.failed) {
      log_headless_no_company_listed(log);
      return exit_status::sync_failed;
    }
    log_headless_not_configured(log);
    return exit_status::not_configured;
  }
  log_headless_started(log, companies.size());
  CompanyLoopReporter quiet;  // each company's lines carry its prefix already
  LockWaitBudget company_lock_budget(options.company_lock_wait);
  const bool companies_clean = sync_each_company(
      companies,
      [&](const ActiveCompany& company) {
        return sync_headless_company(company, companies, settings, cfg, log, options,
                                     company_lock_budget);
      },
      nullptr, quiet);
  const bool all_clean = companies_clean && !registry.failed;
  log_headless_complete(log);
  // A log that had to give up its lock, or could not be written at all, is a fault the
  // scheduler must see too.
  const bool log_kept = !log.gave_up_waiting_for_lock() && !log.unwritable();
  return all_clean && log_kept ? exit_status::synced : exit_status::sync_failed;
}

}  // namespace orvane
