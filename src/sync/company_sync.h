#pragma once
// The company sync procedure: one company's ledgers, stock items and vouchers from Tally to the
// portal, then the voucher watermark. One implementation serves both run modes; what differs
// (where its events go, stop, the run policy) is what the caller hands in.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/configuration/agent_settings.h"
#include "app/configuration/config.h"
#include "app/configuration/shared_config.h"
#include "app/lock_tries.h"
#include "app/log/activity_log.h"
#include "portal/portal_reply.h"
#include "sync/company_sync_events.h"
#include "sync/run_policy.h"
#include "sync/sync_credentials.h"
#include "sync/sync_progress.h"
#include "sync/watermarks.h"
#include "tally/alter_id.h"
#include "tally/reply_spool.h"

namespace orvane {

// How long a company sync waits for another one on this PC (company_sync.lock). A desktop sync
// of one company (ledgers, stock items, an incremental export and a few uploads) holds it for
// seconds to a few minutes; a holder that keeps it longer is stuck, or exporting a whole large
// history, and this company is better failed (its watermark stays, the next run sends it) than
// the run kept waiting with the scheduler's later triggers skipped behind it.
inline constexpr std::chrono::minutes COMPANY_SYNC_LOCK_WAIT{5};

// Where a company sync reads and writes; shared by all companies of a run.
struct CompanySyncContext {
  SharedConfig* cfg = nullptr;  // watermarks, always under the configuration lock
  RunPolicy policy = DESKTOP_RUN;
  ActivityLog* activity_log = nullptr;           // for the upload's own lines
  const std::atomic<bool>* stop_flag = nullptr;  // optional; checkpoints only when present
  // Replies of Tally's larger than this go to a spool file as they arrive, and their uploads are
  // built in one; tests lower it to send the same reply both ways.
  std::size_t spool_threshold = DEFAULT_SPOOL_THRESHOLD;
  std::chrono::milliseconds company_lock_wait = COMPANY_SYNC_LOCK_WAIT;
  // When given, the bound of company_sync.lock's waits for the whole run, shared by its
  // companies (company_lock_wait is then not used): once it is spent, each later company whose
  // lock is held fails at once.
  LockWaitBudget* company_lock_budget = nullptr;
};

struct CompanySyncJob {
  SyncCredentials credentials;
  std::string name;  // may be empty: Tally is then asked without naming a company
  AgentSettings settings;
  // The portal's `last_voucher_alterid` as the company's record gave it (null when there is
  // none): what seeding may start from, and what the portal keeps when this run replaces the
  // company's history.
  nlohmann::json portal_watermark;
  // The other active portal companies whose voucher state config.ini would keep under this
  // company's keys.
  std::vector<KeySharer> key_sharers;
};

enum class CompanySyncOutcome { completed, failed };

// The lock file that keeps company syncs of the desktop and a scheduled run apart.
std::filesystem::path company_sync_lock_file(const std::filesystem::path& config_file);

// How one company's sync ended. A completed run may still have had uploads that the portal did
// not accept (upload_accepted, and for voucher batches the portal's counts): refused voucher
// batches keep the watermark where it was, and any refused upload, ledgers and stock items
// included, means the company did not sync cleanly; so does a ledger or stock reply of Tally's
// that was no complete export and went unsent.
struct CompanySyncResult {
  CompanySyncOutcome outcome = CompanySyncOutcome::failed;
  int uploads = 0;               // bundles sent: ledgers, stock items, voucher batches
  int uploads_not_accepted = 0;  // of those
  int replies_refused = 0;       // Tally's ledger or stock replies not sent
  bool clean() const {
    return outcome == CompanySyncOutcome::completed && uploads_not_accepted == 0 &&
           replies_refused == 0;
  }
};

// "{count} voucher(s)", with " spanning {from} to {to}" when the reply's dates are known.
std::string voucher_count_text(std::size_t count,
                               const std::optional<std::pair<std::string, std::string>>& span);

// Runs the ledger, stock and voucher phases and the watermark write, telling `tell` what
// happens. Never throws: a failure is told as `sync_event::Failed` and the result says `failed`.
CompanySyncResult sync_company(const CompanySyncContext& context, const CompanySyncJob& job,
                               const CompanySyncEvents& tell);

}  // namespace orvane
