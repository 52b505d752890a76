// The checks of what is on this PC: config.ini, the data folder and the per-user locks.
#include "sync/local_checks.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <system_error>

#include "app/configuration/agent_settings.h"
#include "app/disk_space_margin.h"
#include "app/headless_guard.h"
#include "app/instance_channel.h"
#include "app/lock_tries.h"
#include "app/log/known_secrets.h"
#include "app/platform/platform_files.h"
#include "app/platform/platform_spool_file.h"
#include "app/product_names.h"
#include "sync/agent_check.h"

namespace orvane {
namespace fs = std::filesystem;
namespace {

constexpr const char* kSetupStep =
    "run orvane-agent --setup and enter the keys the portal shows for this agent";

std::string subject_config(const fs::path& config_file) {
  return "config.ini at " + path_text(config_file);
}

// Counts in powers of 1024 and cuts off the remainder. GB is used only from 10 GB up, so that
// smaller amounts keep their detail: 9.5 GB shows as "9728 MB", while 10.9 GB shows as "10 GB".
std::string human_bytes(std::uintmax_t bytes) {
  constexpr std::uintmax_t mib = 1024 * 1024;
  if (bytes >= 10 * 1024 * mib) return std::to_string(bytes / (1024 * mib)) + " GB";
  return std::to_string(bytes / mib) + " MB";
}

// Creating and removing a file of its own proves the folder can be written, as every sync does
// (the log, config.ini's saves, spool files).
std::string write_probe_failure(const fs::path& app_dir) {
  // The random suffix makes it unlikely that the probe hits an existing file, which opening for
  // writing would truncate, or the probe of a check running at the same time.
  const fs::path probe = app_dir / ("check-probe-" + std::to_string(std::random_device{}()));
  // A failed open of the stream gives no reason of its own. Without this reset, an errno left by
  // an earlier call could be reported as the cause.
  errno = 0;
  // The stream is a temporary that closes at the end of the condition, before the removal below;
  // Windows would not delete a file still open here.
  if (!std::ofstream(probe, std::ios::binary))
    return errno ? std::error_code(errno, std::generic_category()).message()
                 : "cannot create a file";
  std::error_code ec;
  // Taking the error in ec keeps a failed removal from throwing; by then the folder has already
  // proved writable.
  fs::remove(probe, ec);
  return "";
}

// The margin is asked for this disk's capacity, not fixed here. Too little space is a warning and
// not a failure, since a smaller export may still fit.
void check_free_space(const fs::path& app_dir, CheckReport& report) {
  std::error_code ec;
  const fs::space_info space = fs::space(app_dir, ec);
  const std::string subject = "Free space of the data folder's disk";
  // On an error fs::space sets its members to the largest uintmax_t, which would pass as ample
  // room below, so the check must end here.
  if (ec) {
    report.warn(subject, "could not be asked (" + ec.message() + ")",
                "make sure the disk has room for the largest Tally export");
    return;
  }
  const std::string found = human_bytes(space.available) + " free";
  if (space.available < free_space_margin(space.capacity))
    report.warn(subject, found + ", less than a large export needs",
                "free some space on the disk that holds the data folder");
  else
    report.ok(subject, found);
}

// Goes by name alone, without looking at what kind of entry it is. The names are sorted because a
// directory is listed in no set order; a folder that cannot be opened gives an empty list.
std::vector<std::string> files_named(const fs::path& folder,
                                     const std::function<bool(const std::string&)>& matches) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    const std::string name = path_text(entry.path().filename());
    if (matches(name)) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string listed(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& name : names) out += (out.empty() ? "" : ", ") + name;
  return out;
}

void check_left_over_files(const fs::path& app_dir, CheckReport& report) {
  const std::vector<std::string> left = files_named(app_dir, [](const std::string& name) {
    return name.starts_with(SPOOL_FILE_PREFIX) || name.starts_with("config.ini.tmp-");
  });
  const std::string subject = "Spool and temporary files in the data folder";
  if (left.empty())
    report.ok(subject, "none left behind");
  else
    report.warn(subject, "left behind by an interrupted run: " + listed(left),
                "nothing to do: the next sync removes them; if they stay, close " +
                    std::string(AGENT_PRODUCT_NAME) + " and delete them");
}

// Reported as ok whatever is found: a lock file that exists need not be held. Whether one is held
// is found out by check_running_agents, which tries the lock.
void check_lock_files(const fs::path& app_dir, CheckReport& report) {
  const std::vector<std::string> locks =
      files_named(app_dir, [](const std::string& name) { return name.ends_with(".lock"); });
  report.ok("Lock files in the data folder", locks.empty() ? "none" : listed(locks));
}

// Whether another process of the user holds the lock; nothing when it could not be tried.
std::optional<bool> lock_held(const fs::path& lock_file, std::string& fault) {
  // No lock in the result means that somebody else holds it; an exception means that the try
  // itself failed. The two are kept apart so that a folder fault is not reported as a running
  // agent.
  try {
    return !try_file_lock(lock_file).has_value();  // a lock taken here goes at once
  } catch (const std::system_error& e) {
    fault = e.what();
    return std::nullopt;
  }
}

}  // namespace

// Joins the options of every section as "name=value, name=value". A secret option's value is
// replaced whole; every other value still goes through mask_known_secrets, for a secret that
// stands inside it.
std::string shown_settings(const Config& cfg) {
  std::string out;
  for (const ConfigSection& section : cfg.sections()) {
    for (const auto& [name, value] : section.options) {
      // An empty secret stays visible as empty, so that the report tells a missing key from one
      // that is set.
      const bool secret = is_secret_option(fold_option_name(name)) && !value.empty();
      out += (out.empty() ? "" : ", ") + name + "=" +
             (secret ? std::string(MASKED_VALUE) : mask_known_secrets(value));
    }
  }
  return out.empty() ? "(none)" : out;
}

// Returns nothing only when the file is not found or cannot be loaded. After the later findings,
// even missing credentials, the caller still gets the configuration and can go on checking with
// it.
std::optional<Config> check_config_file(const fs::path& config_file, CheckReport& report) {
  const std::string subject = subject_config(config_file);
  std::error_code ec;
  // With ec, a path that cannot be examined counts as not found instead of throwing out of the
  // check.
  if (!fs::exists(config_file, ec)) {
    report.fail_not_configured(subject, "not found", kSetupStep);
    return std::nullopt;
  }
  Config cfg;
  try {
    cfg = load_cfg(config_file);
  } catch (const ConfigError& e) {
    report.fail_not_configured(subject, e.what(),
                               "correct the line named, or run orvane-agent --setup to write "
                               "config.ini anew");
    return std::nullopt;
  }
  if (others_may_read(config_file))
    report.warn(subject, "other users of this PC may read it (it holds your credentials)",
                "make it readable by you alone: on Windows, remove every other user and group "
                "on the Security tab of its Properties (elsewhere: chmod 600 config.ini)");
  else
    report.ok(subject, "found, readable, owner-only");
  report.ok("Settings", shown_settings(cfg));
  for (const OddSetting& odd : read_agent_settings(cfg).odd_values)
    report.warn("Setting " + odd.key, odd.found(), odd.advice);
  // Asked with the file's path, not with the cfg loaded above. A file that parses can still lack
  // what a sync needs, so this failure comes on top of an "ok" for the file itself.
  if (!is_configured(config_file))
    report.fail_not_configured("Credentials", "server_url or the registry keys are missing",
                               kSetupStep);
  return cfg;
}

void check_data_folder(const fs::path& app_dir, CheckReport& report) {
  const std::string subject = "Data folder " + path_text(app_dir);
  const std::string fault = write_probe_failure(app_dir);
  if (!fault.empty())
    report.fail(subject, "cannot be written (" + fault + ")",
                "give your Windows user full control of this folder (or, elsewhere, write "
                "permission), or free the disk if it is full");
  else
    report.ok(subject, "writable");
  // These run even after a failed write probe, so that a full disk appears in the same report as
  // the write fault it causes.
  check_free_space(app_dir, report);
  check_lock_files(app_dir, report);
  check_left_over_files(app_dir, report);
}

void check_running_agents(const fs::path& app_dir, CheckReport& report) {
  std::string fault;
  // Three outcomes: nothing when the lock could not be tried, true when it is held, false when it
  // was free. The first must be tested before the value is read.
  const std::optional<bool> run_held = lock_held(headless_guard_file(app_dir), fault);
  const std::string run_subject = "Another scheduled run (headless_run.lock)";
  if (!run_held)
    report.warn(run_subject, "the lock could not be tried: " + fault,
                "make sure the data folder can be written");
  else if (*run_held)
    // A scheduled start now would be skipped.
    report.fail(run_subject, "a headless run is in progress now",
                "wait for it to end, then run the check again; if it never ends, end "
                "orvane-agent in the Task Manager");
  else
    report.ok(run_subject, "none running");

  fault.clear();
  // Unlike the headless lock, a held desktop lock is no failure: running and not running are both
  // reported as ok.
  const std::optional<bool> desktop_held = lock_held(desktop_lock_file(app_dir), fault);
  const std::string desktop_subject = "The desktop agent (desktop.lock)";
  if (!desktop_held)
    report.warn(desktop_subject, "the lock could not be tried: " + fault,
                "make sure the data folder can be written");
  else
    report.ok(desktop_subject, *desktop_held ? "running" : "not running");
}

}  // namespace orvane
