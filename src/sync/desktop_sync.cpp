#include "sync/desktop_sync.h"

namespace orvane {
namespace {

struct ResolvedCompany {
  SyncCredentials credentials;
  std::string name;
};

ResolvedCompany from_record(const AssignedCompany& record) {
  return {{record.company_id, record.api_key, record.secret_key}, record.name};
}

ResolvedCompany resolve_company(const DesktopSyncHost& host, const AssignedCompany* company) {
  if (company) return from_record(*company);
  const std::vector<AssignedCompany> assigned =
      host.assigned ? host.assigned() : std::vector<AssignedCompany>{};
  if (!assigned.empty()) return from_record(assigned.front());
  const SharedConfig& cfg = *host.cfg;
  return {{cfg.agent_value("user_id"), cfg.agent_value("api_key"), cfg.agent_value("secret_key")},
          ""};
}

bool is_open_in_tally(const DesktopSyncHost& host, const std::string& name) {
  return host.companies && lists_company(host.companies(), name);
}

void log_line(const DesktopSyncHost& host, std::string_view msg, std::string_view tag) {
  if (host.log_append) host.log_append(msg, tag);
}

// Restarts the auto-sync countdown and, 3 s later on the UI thread, shows the entry as idle
// with its last-sync time.
std::function<void(const std::string&)> completion_for(const DesktopSyncHost& host,
                                                       const std::string& name) {
  return [&host, name](const std::string& completed_at) {
    if (host.set_next_sync) {
      const long long interval = host.interval_secs ? host.interval_secs() : 0;
      host.set_next_sync(std::chrono::system_clock::now() + std::chrono::seconds(interval));
    }
    if (!host.post_to_ui_after) return;
    host.post_to_ui_after(
        IDLE_RESET_DELAY,
        [progress = host.co_progress, set_label = host.set_last_sync_label, name, completed_at] {
          if (progress) progress(name, 0, "Idle");
          try {
            if (set_label) set_label(name, "Last sync: " + completed_at);
          } catch (...) {
            // The entry was destroyed by a redraw of the list; nothing to show it on.
          }
        });
  };
}

}  // namespace

void sync_one_company(const DesktopSyncHost& host, const AssignedCompany* company) {
  try {
    const SyncSettings settings = read_sync_settings(*host.cfg);
    const ResolvedCompany resolved = resolve_company(host, company);
    const std::string& name = resolved.name;
    if (!name.empty() && !is_open_in_tally(host, name)) {
      log_line(host, "Skipping \"" + name + "\" — not currently open in TallyPrime.", "warn");
      if (host.co_progress) host.co_progress(name, 0, "Skipped — not open in Tally");
      return;
    }
    log_line(host, "Syncing \"" + name + "\" (company_id=" + resolved.credentials.uid + ")",
             "info");
    if (resolved.credentials.uid.empty() || settings.server_url.empty()) {
      log_line(host, "ERROR: Agent not configured. Contact your Orvane admin.", "error");
      return;
    }
    CompanySyncContext context;
    context.flavour = SyncFlavour::desktop;
    context.cfg = host.cfg;
    context.config_file = host.config_file;
    context.log = host.log_append;
    context.activity_log = host.activity_log;
    context.progress = host.co_progress;
    context.stop_flag = host.stop_flag;
    context.on_complete = completion_for(host, name);
    context.pause = host.pause;
    sync_company(context, CompanySyncJob{resolved.credentials, name, settings, nullptr});
  } catch (const std::exception& e) {
    // The steps before the procedure's own guard only read the configuration and call the
    // hooks; should one fail all the same, the sync worker must not be taken down by it.
    log_line(host, std::string("Sync error: ") + e.what(), "error");
  }
}

}  // namespace orvane
