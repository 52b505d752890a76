#pragma once
// The company sync procedure: one company's ledgers, stock items and vouchers from Tally to the
// portal, then the voucher watermark. One implementation serves both flavours; what differs
// (log sink, progress, stop, completion, watermark reading) is what the caller hands in.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "app/activity_log.h"
#include "app/config.h"
#include "sync/sync_credentials.h"
#include "sync/sync_settings.h"

namespace orvane {

enum class SyncFlavour {
  desktop,   // progress, stop checkpoints, log tags; lenient watermark reading
  headless,  // log levels with a per-company prefix; strict reading and portal seeding
};

using ProgressHook =
    std::function<void(const std::string& name, int percent, const std::string& status)>;
using PauseHook = std::function<void(std::chrono::milliseconds)>;

// The pause after the ledger phase and after the stock phase, which spares Tally.
inline constexpr std::chrono::milliseconds PHASE_PAUSE{1100};

// How a company sync reports and where it reads and writes; shared by all companies of a run.
struct CompanySyncContext {
  SyncFlavour flavour = SyncFlavour::desktop;
  SharedConfig* cfg = nullptr;  // settings and watermarks, always under the configuration lock
  std::filesystem::path config_file;
  // The log sink. The tag decides the level ("ok"/"info" INFO, "warn" WARNING, "error" ERROR,
  // "dim" never written); the headless sink also adds the company's "[{uid}{label}] " prefix.
  TaggedLog log;
  ActivityLog* activity_log = nullptr;           // for the upload's own lines
  ProgressHook progress;                         // optional
  const std::atomic<bool>* stop_flag = nullptr;  // optional; checkpoints only when present
  // Optional; called once a company completed, with its completion time ("%d %b %Y, %H:%M").
  std::function<void(const std::string& completed_at)> on_complete;
  PauseHook pause;  // optional; sleeps when absent
};

struct CompanySyncJob {
  SyncCredentials credentials;
  std::string name;  // may be empty: Tally is then asked without naming a company
  SyncSettings settings;
  // The portal's `last_voucher_alterid` for headless seeding; null when there is none.
  nlohmann::json portal_watermark;
};

enum class CompanySyncOutcome { completed, failed };

// The lock file that keeps company syncs of the desktop and a scheduled run apart.
std::filesystem::path company_sync_lock_file(const std::filesystem::path& config_file);

// How one company's sync ended. A completed run may still have had uploads that the portal did
// not accept (upload_accepted): refused voucher batches keep the watermark where it was, and any
// refused upload, ledgers and stock items included, means the company did not sync cleanly.
struct CompanySyncResult {
  CompanySyncOutcome outcome = CompanySyncOutcome::failed;
  int uploads = 0;               // bundles sent: ledgers, stock items, voucher batches
  int uploads_not_accepted = 0;  // of those
  bool clean() const {
    return outcome == CompanySyncOutcome::completed && uploads_not_accepted == 0;
  }
};

// Runs the ledger, stock and voucher phases and the watermark write. Never throws: a failure
// is logged ("Sync error: {e}" with progress 0 "Error", or "Headless sync error: {e}") and
// reported as `failed`.
CompanySyncResult sync_company(const CompanySyncContext& context, const CompanySyncJob& job);

}  // namespace orvane
