/*
 * Syncs one company for the desktop and tells through the host's hooks how it went.
 * sync_one_company settles which company and credentials to use, leaves out a named company that
 * is not open, and passes the rest to sync_company as one job. The events that come back are
 * visited by a DesktopSyncWords object, which turns them into tagged log lines and progress values
 * and adds up the batch counts. That object lives for one call, so its totals and error mark start
 * fresh each time. The hooks may be empty and are tested before use, while cfg must be set.
 */
#include "desktop/desktop_sync.h"

#include "app/configuration/shared_config.h"
#include "app/product_names.h"
#include "app/text_utils.h"
#include "sync/upload_counts.h"

namespace orvane::desktop {
namespace {

// What a sync needs to know of its company, whichever source it came from. With the single-account
// settings the name is empty and the watermark is a JSON null.
struct ResolvedCompany {
  SyncCredentials credentials;
  std::string name;
  nlohmann::json portal_watermark;
};

ResolvedCompany from_record(const AssignedCompany& record) {
  return {{record.company_id, record.api_key, record.secret_key},
          record.name,
          record.last_voucher_alterid};
}

// The first source that has something wins: the caller's record, then the first assigned company,
// then the account in the settings. An unset assigned hook counts as an empty list.
ResolvedCompany resolve_company(const DesktopSyncHost& host, const AssignedCompany* company,
                                const AgentSettings& settings) {
  if (company) return from_record(*company);
  const std::vector<AssignedCompany> assigned =
      host.assigned ? host.assigned() : std::vector<AssignedCompany>{};
  if (!assigned.empty()) return from_record(assigned.front());
  return {{settings.user_id, settings.api_key, settings.secret_key}, "", nullptr};
}

std::vector<KeySharer> sharers_of(const DesktopSyncHost& host, const std::string& name,
                                  const std::string& company_id) {
  if (!host.assigned) return {};
  // The accessor's return type is spelled out because a lambda returns by value by default, which
  // would copy each record.
  return key_sharers(
      name, company_id, host.assigned(),
      [](const AssignedCompany& record) -> const AssignedCompany& { return record; });
}

// Without a companies hook no company counts as open, so a company with a name is then skipped.
bool is_open_in_tally(const DesktopSyncHost& host, const std::string& name) {
  return host.companies && lists_company(host.companies(), name);
}

void log_line(const DesktopSyncHost& host, std::string_view msg, std::string_view tag) {
  if (host.log_append) host.log_append(msg, tag);
}

// The desktop's words for a company sync's events: log tags, the company's progress bar, and a
// sum of the voucher phase.
class DesktopSyncWords : public IgnoredEvents {
 public:
  DesktopSyncWords(const DesktopSyncHost& host, std::string name)
      : host_(host), name_(std::move(name)) {}
  using IgnoredEvents::operator();

  void operator()(const sync_event::Note& note) { log(note.text, note.tag); }
  void operator()(const sync_event::Stage& stage) { progress(stage.progress); }
  void operator()(const sync_event::MastersReceived& e) {
    log(std::string(e.label) + ": " + format_thousands(e.characters) + " bytes from Tally", "dim");
  }
  // A refused upload is shown with 0 saved and then its reason; an accepted reply without a
  // "saved" count also shows 0, but tagged ok.
  void operator()(const sync_event::MastersUploaded& e) {
    const bool accepted = upload_accepted(e.reply);
    const long long saved = accepted ? portal_count(e.reply, "saved").value_or(0) : 0;
    log(std::string(e.label) + " saved: " + std::to_string(saved), accepted ? "ok" : "error");
    if (!accepted) log("  └ " + e.reply.error(), "error");
  }
  void operator()(const sync_event::NoMasters& e) { log(e.line, "warn"); }
  void operator()(const sync_event::IncrementalExport& e) {
    log("Already synced (AlterID " + e.since.str() + ") — checking for new/edited vouchers...",
        "info");
  }
  void operator()(const sync_event::NoChanges&) {
    log("No new or edited vouchers since last sync.", "dim");
  }
  void operator()(const sync_event::FullExport&) {
    log("First sync — fetching complete voucher history (please wait)...", "info");
    log("⚠  Stop takes effect after Tally responds.", "dim");
  }
  void operator()(const sync_event::VouchersFound& e) {
    log(voucher_count_text(e.count, e.span), "info");
  }
  void operator()(const sync_event::EmptyHistory&) { log("No vouchers found in Tally.", "warn"); }
  void operator()(const sync_event::EmptyHistoryUploaded& e) {
    if (e.reply.is_set("error")) log("  -> " + e.reply.error(), "warn");
  }
  // A single batch gets no such line. With 1200 vouchers in batches of 500 the text is "Sending in
  // 3 batches of up to 500 vouchers (1200 total)...".
  void operator()(const sync_event::BatchesPlanned& e) {
    if (e.batches > 1)
      log("Sending in " + std::to_string(e.batches) + " batches of up to " +
              std::to_string(e.batch_size) + " vouchers (" + std::to_string(e.vouchers) +
              " total)...",
          "info");
  }
  void operator()(const sync_event::BatchUploaded& e) {
    const bool accepted = upload_accepted(e.reply);
    const long long saved = accepted ? portal_count(e.reply, "saved").value_or(0) : 0;
    // Where the reply gives no "fetched" count, the number of vouchers in the batch stands in. A
    // refused batch of 200 without counts thus adds 200 to the fetched total and 0 to the saved
    // one.
    const long long fetched =
        portal_count(e.reply, "fetched").value_or(static_cast<long long>(e.vouchers));
    total_fetched_ += fetched;
    total_saved_ += saved;
    // The index counts from 0, so index 1 of 3 batches reads "Batch 2/3".
    const std::string label =
        e.batches > 1 ? "Batch " + std::to_string(e.index + 1) + "/" + std::to_string(e.batches)
                      : "Vouchers";
    log(label + " (" + std::to_string(e.vouchers) +
            " vouchers) — fetched:" + std::to_string(fetched) + " saved:" + std::to_string(saved),
        accepted ? "ok" : "error");
    if (e.reply.is_set("error")) log("  -> " + e.reply.error(), "warn");
  }
  void operator()(const sync_event::VouchersDone& e) {
    log("Vouchers total — fetched:" + std::to_string(total_fetched_) +
            " saved:" + std::to_string(total_saved_),
        e.any_error ? "warn" : "ok");
  }
  void operator()(const sync_event::Completed&) {
    // A company whose uploads or replies failed did not sync, whatever else went through: its
    // entry says so, as the tray notice does. A Stop is no error.
    progress(had_error_ ? SyncProgress{SyncStage::failed, 0} : SyncProgress{SyncStage::done, 100});
    log("Sync complete ✓", "ok");
    if (host_.company_completed) host_.company_completed(name_, std::chrono::system_clock::now());
  }
  void operator()(const sync_event::Failed& e) {
    log("Sync error: " + e.reason, "error");
    progress({SyncStage::failed, 0});
  }

 private:
  // The handlers log through here because the "error" tag also sets had_error_, which Completed
  // reads to choose between failed and done. Retagging a line from "error" to "warn" therefore
  // changes the company's final progress too.
  void log(std::string_view msg, std::string_view tag) {
    if (tag == "error") had_error_ = true;
    log_line(host_, msg, tag);
  }
  void progress(const SyncProgress& progress) const {
    if (host_.co_progress) host_.co_progress(name_, progress);
  }

  const DesktopSyncHost& host_;
  std::string name_;
  long long total_fetched_ = 0;
  long long total_saved_ = 0;
  bool had_error_ = false;  // an ERROR line was written for the company
};

}  // namespace

bool sync_one_company(const DesktopSyncHost& host, const AssignedCompany* company) {
  try {
    const AgentSettings settings = read_agent_settings(*host.cfg);
    const ResolvedCompany resolved = resolve_company(host, company, settings);
    const std::string& name = resolved.name;
    // Without a name there is nothing to look up, so the single-account identity passes this check
    // and goes on.
    if (!name.empty() && !is_open_in_tally(host, name)) {
      log_line(host,
               "Skipping \"" + name + "\" — not currently open in " +
                   std::string(TALLY_PRODUCT_NAME) + ".",
               "warn");
      if (host.co_progress) host.co_progress(name, {SyncStage::skipped_not_open, 0});
      return true;
    }
    log_line(host, "Syncing \"" + name + "\" (company_id=" + resolved.credentials.uid + ")",
             "info");
    if (resolved.credentials.uid.empty() || settings.server_url.empty()) {
      log_line(host, "ERROR: Agent not configured. Contact your Orvane admin.", "error");
      return false;
    }
    CompanySyncContext context;
    context.cfg = host.cfg;
    context.policy = DESKTOP_RUN;
    context.activity_log = host.activity_log;
    context.stop_flag = host.stop_flag;
    context.company_lock_wait = host.company_lock_wait;
    DesktopSyncWords words(host, name);
    // std::visit picks the handler by the event's type, and events without one in DesktopSyncWords
    // fall to the inherited IgnoredEvents overloads. The lambda refers to a local object, so it
    // must not be called after this function returns.
    return sync_company(
               context,
               CompanySyncJob{resolved.credentials, name, settings, resolved.portal_watermark,
                              sharers_of(host, name, resolved.credentials.uid)},
               [&words](const CompanySyncEvent& event) { std::visit(words, event); })
        .clean();
  } catch (const std::exception& e) {
    // The steps before the procedure's own guard only read the configuration and call the
    // hooks; should one fail all the same, the sync worker must not be taken down by it.
    log_line(host, std::string("Sync error: ") + e.what(), "error");
    return false;
  }
}

}  // namespace orvane::desktop
