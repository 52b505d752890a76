#include "sync/company_sync.h"

#include "app/platform/platform_spool_file.h"
#include "sync/company_sync_run.h"

namespace orvane {

std::string voucher_count_text(std::size_t count,
                               const std::optional<std::pair<std::string, std::string>>& span) {
  std::string text = std::to_string(count) + " voucher(s)";
  if (span) text += " spanning " + span->first + " to " + span->second;
  return text;
}

std::filesystem::path company_sync_lock_file(const std::filesystem::path& config_file) {
  return lock_file_for(config_file.parent_path() / "company_sync");
}

CompanySyncResult sync_company(const CompanySyncContext& context, const CompanySyncJob& job,
                               const CompanySyncEvents& tell) {
  detail::CompanySyncRun run(context, job, tell);
  const auto result = [&run](CompanySyncOutcome outcome) {
    return CompanySyncResult{outcome, run.uploads(), run.uploads_not_accepted(),
                             run.replies_refused()};
  };
  std::string reason;
  try {
    const FileLock company_lock = run.claim_company_sync();
    // Spool files exist only during a company sync: any found while this lock is held was left
    // by a killed run, and holds a company's books.
    remove_stale_spool_files(context.cfg->file().parent_path());
    run.export_ledgers();
    run.export_stock();
    run.voucher_phase();
    run.finish();
    return result(CompanySyncOutcome::completed);
  } catch (const std::exception& e) {
    reason = e.what();
  } catch (...) {
    reason = "unexpected failure";
  }
  try {
    tell(sync_event::Failed{reason});
  } catch (...) {
    // A hook that fails while reporting a failure has nothing left to tell.
  }
  return result(CompanySyncOutcome::failed);
}

}  // namespace orvane
