#pragma once
// The checks of `--check` that stay on this PC: config.ini, the data folder and the other run
// modes' locks.
#include <filesystem>
#include <optional>
#include <string>

#include "app/check_report.h"
#include "app/configuration/config.h"

namespace orvane {

// config.ini: found, readable, owner-only, its settings (secrets as "***"). The configuration
// when it could be read.
std::optional<Config> check_config_file(const std::filesystem::path& config_file,
                                        CheckReport& report);
// The data folder: writable, free space, lock files, spool and temporary files left behind.
void check_data_folder(const std::filesystem::path& app_dir, CheckReport& report);
// Another headless run, the desktop agent: their locks tried once and let go at once.
void check_running_agents(const std::filesystem::path& app_dir, CheckReport& report);

// The settings as one text, every secret shown as "***".
std::string shown_settings(const Config& cfg);

}  // namespace orvane
