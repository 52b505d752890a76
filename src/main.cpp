// Entry point of the Orvane Agent: fixes the data folder and the log, reads the command line,
// then runs the headless sync (--once) or the desktop mode.
#include <algorithm>
#include <exception>
#include <filesystem>
#include <iostream>
#include <string>
#include <variant>
#include <vector>

#include "app/agent_quit.h"
#include "app/command_line.h"
#include "app/configuration/config.h"
#include "app/exit_status.h"
#include "app/headless_guard.h"
#include "app/http/system_proxy.h"
#include "app/log/activity_log.h"
#include "app/log/known_secrets.h"
#include "app/log/url_masking.h"
#include "app/paths.h"
#include "app/platform/platform_console.h"
#include "app/platform/platform_memory.h"
#include "sync/agent_check.h"
#include "sync/headless_run.h"
#ifdef ORVANE_HAVE_DESKTOP
#include "desktop/desktop_entry.h"
#endif

namespace {

using namespace orvane;

// A fault that stops the program is said once on standard error and once in the log. On a
// terminal that already shows the log's lines, the log's line is the one it shows.
int stop_with(ActivityLog* log, const std::string& message, int status) {
  if (!log || !log->echoes_to_terminal() || !stderr_is_terminal())
    std::cerr << with_url_credentials_masked(mask_known_secrets(message)) << std::endl;
  if (log) log->error(message);
  return status;
}

int run_headless_mode(const AppPaths& paths, ActivityLog& log) {
  // Started by hand in a terminal: show the run as it goes. The scheduler, a pipe or a file see
  // nothing on standard output, as before.
  if (stdout_is_terminal()) log.echo_to_terminal();
  try {
    return run_with_headless_guard(log, paths.app_dir,
                                   [&] { return run_once_headless(paths, log); });
  } catch (const ConfigError& e) {
    // config.ini that cannot be read or used, reported with its file, line and fault.
    return stop_with(&log, e.what(), exit_status::not_configured);
  }
}

// The installer's way to stop this user's agent before it replaces or removes the program.
int run_quit_mode(const AppPaths& paths, ActivityLog& log) {
  const QuitOutcome outcome = quit_running_agent(paths.app_dir, log);
  if (outcome.status == exit_status::still_running) std::cerr << outcome.message << std::endl;
  return outcome.status;
}

// What a user or the portal's support runs when the agent does not sync: every link checked,
// nothing synced. The report goes to standard output (the console it was started from, as for
// --once); the log gets one line with the outcome.
int run_check_mode(const AppPaths& paths, ActivityLog& log) {
  set_proxy_log(nullptr);  // the report names the proxy; the log keeps to its one line
  const CheckReport report = run_agent_check(paths);
  std::cout << with_url_credentials_masked(mask_known_secrets(report.text())) << std::flush;
  log.info(report.outcome_line());
  return report.exit_status();
}

// A build without the desktop shell has no desktop mode: that path ends at once.
int run_desktop_mode([[maybe_unused]] int& argc, [[maybe_unused]] char** argv,
                     [[maybe_unused]] const AppPaths& paths, [[maybe_unused]] ActivityLog& log,
                     [[maybe_unused]] const CommandLine& options) {
#ifdef ORVANE_HAVE_DESKTOP
  desktop::DesktopOptions desktop_options;
  desktop_options.tray = options.tray;
  desktop_options.setup = options.setup;
  return desktop::run_desktop(argc, argv, paths, log, desktop_options);
#else
  return 0;
#endif
}

std::string program_name(int argc, char** argv) {
  if (argc > 0 && argv[0] && *argv[0]) {
    std::string name = path_text(std::filesystem::path(argv[0]).filename());
    if (!name.empty()) return name;
  }
  return "orvane-agent";
}

}  // namespace

int main(int argc, char** argv) {
  return_large_blocks_at_once();
  attach_parent_console();
  AppPaths paths;
  try {
    paths = make_app_paths();
  } catch (const std::exception& e) {
    return stop_with(nullptr, e.what(), exit_status::sync_failed);
  }
  ActivityLog& log = setup_logging(paths.log_file);
  set_proxy_log(&log);

  const auto parsed = parse_command_line(
      program_name(argc, argv), std::vector<std::string>(argv + std::min(argc, 1), argv + argc));
  if (const auto* exit_request = std::get_if<CommandLineExit>(&parsed)) {
    std::cout << exit_request->out << std::flush;
    std::cerr << exit_request->err << std::flush;
    return exit_request->status;
  }
  const CommandLine& options = std::get<CommandLine>(parsed);
  // Left-over files are cleared by each mode once it goes on (app/left_over_files.h).
  try {
    if (options.quit) return run_quit_mode(paths, log);
    if (options.check) return run_check_mode(paths, log);
    return options.once ? run_headless_mode(paths, log)
                        : run_desktop_mode(argc, argv, paths, log, options);
  } catch (const std::exception& e) {
    return stop_with(&log, e.what(), exit_status::sync_failed);
  }
}
