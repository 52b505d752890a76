#include "sync/headless_run.h"

#include "app/configuration/shared_config.h"
#include "app/exit_status.h"
#include "app/left_over_files.h"
#include "sync/company_loop.h"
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

// A headless run writes levels under the company's prefix, and the portal's replies.
class HeadlessSyncReport : public CompanySyncReporter {
 public:
  HeadlessSyncReport(ActivityLog& log, std::string prefix)
      : log_(log), prefix_(std::move(prefix)) {}

  void log(std::string_view msg, std::string_view tag) override {
    log_.write(level_for_tag(tag), prefix_ + std::string(msg));
  }
  void masters_uploaded(std::string_view label, const PortalReply& reply) override {
    log(std::string(label) + ": " + reply.excerpt(), "info");
  }
  void no_changes(const AlterId& since) override {
    log("No new or edited vouchers since AlterID " + since.str(), "info");
  }
  void full_export() override {
    log("First sync — fetching complete voucher history (may take a few minutes)...", "info");
  }
  void vouchers_found(std::size_t count,
                      const std::optional<std::pair<std::string, std::string>>& span) override {
    log("Found " + voucher_count_text(count, span), "info");
  }
  void batch_uploaded(std::size_t index, std::size_t batches, std::size_t vouchers,
                      const PortalReply& reply) override {
    log("Vouchers batch " + std::to_string(index + 1) + "/" + std::to_string(batches) + " (" +
            std::to_string(vouchers) + "): " + reply.excerpt(),
        "info");
  }
  void failed(const std::string& reason) override {
    log("Headless sync error: " + reason, "error");
  }

 private:
  ActivityLog& log_;
  std::string prefix_;
};

// Whether the company synced cleanly; every failure is in the log.
bool sync_headless_company(const ActiveCompany& company, const AgentSettings& settings,
                           SharedConfig& cfg, ActivityLog& log, const HeadlessRunOptions& options) {
  const AssignedCompany& record = company.record;
  const std::string prefix = company_prefix(record);
  if (!company.missing.empty()) {
    // Without its own credentials the company cannot be uploaded; the others go on.
    log.error(prefix + "Headless sync error: the portal's record lacks " + join(company.missing));
    return false;
  }
  CompanySyncContext context;
  context.cfg = &cfg;
  context.policy = HEADLESS_RUN;
  context.activity_log = &log;
  context.spool_threshold = options.spool_threshold;
  HeadlessSyncReport report(log, prefix);
  const CompanySyncResult result =
      sync_company(context,
                   CompanySyncJob{{record.company_id, record.api_key, record.secret_key},
                                  record.name,
                                  settings,
                                  record.last_voucher_alterid},
                   report);
  // The upload lines say which replies were refused; this one says that the company as a whole
  // did not get through (a failure has said so already).
  if (result.outcome == CompanySyncOutcome::completed && result.uploads_not_accepted > 0)
    log.error(prefix + "Headless sync error: " + std::to_string(result.uploads_not_accepted) +
              " of " + std::to_string(result.uploads) + " uploads not accepted by the portal");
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
    log.error(
        "Agent not configured — set master_key/master_secret (and server_url) in config.ini.");
    // With Tally or the registry failing, the configuration may be fine and the run still failed.
    return registry.failed ? exit_status::sync_failed : exit_status::not_configured;
  }
  const std::size_t n = companies.size();
  log.info("=== Headless sync started (" + std::to_string(n) +
           (n == 1 ? " company" : " companies") + ") ===");
  CompanyLoopReporter quiet;  // each company's lines carry its prefix already
  const bool companies_clean = sync_each_company(
      companies,
      [&](const ActiveCompany& company) {
        return sync_headless_company(company, settings, cfg, log, options);
      },
      nullptr, quiet);
  const bool all_clean = companies_clean && !registry.failed;
  log.info("=== Headless sync complete ===");
  // A log that had to give up its lock is a fault the scheduler must see too, not only the log.
  return all_clean && !log.gave_up_waiting_for_lock() ? exit_status::synced
                                                      : exit_status::sync_failed;
}

}  // namespace orvane
