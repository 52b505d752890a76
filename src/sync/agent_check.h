#pragma once
// `--check`: every link a sync needs, checked without syncing. It reads config.ini and never
// writes it, asks Tally for its company list and the portal's registry for the active companies,
// tries the per-user locks without waiting, and sends nothing to the ingest endpoint.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/agent_settings.h"
#include "app/check_report.h"
#include "app/config.h"
#include "app/paths.h"
#include "app/scheduled_task.h"
#include "app/tally_company.h"

namespace orvane {

// All checks, in the order a sync meets them.
CheckReport run_agent_check(const AppPaths& paths);

// The parts, each adding its lines to `report`.

// config.ini: found, readable, owner-only, its settings (secrets as "***"). The configuration
// when it could be read.
std::optional<Config> check_config_file(const std::filesystem::path& config_file,
                                        CheckReport& report);
// The data folder: writable, free space, lock files, spool and temporary files left behind.
void check_data_folder(const std::filesystem::path& app_dir, CheckReport& report);
// Another headless run, the desktop agent: their locks tried once and let go at once.
void check_running_agents(const std::filesystem::path& app_dir, CheckReport& report);
// Tally at `tally_host`: its open companies, or nothing when it could not be asked.
std::optional<std::vector<TallyCompany>> check_tally(const std::string& tally_host,
                                                     CheckReport& report);
// The portal at `server_url`: reachable, TLS, proxy, registry, the active companies against
// Tally's open ones (`open` is nothing when Tally could not be asked).
void check_portal(const Config& cfg, const AgentSettings& settings,
                  const std::optional<std::vector<TallyCompany>>& open, CheckReport& report);

// On Windows: the installer's scheduled task and the start with Windows; nothing elsewhere.
void check_windows_start(CheckReport& report);
// The scheduled task's line from what the system answered about it.
void report_sync_task(const ScheduledTaskState& task, CheckReport& report);

// The settings as one text, every secret shown as "***".
std::string shown_settings(const Config& cfg);

}  // namespace orvane
