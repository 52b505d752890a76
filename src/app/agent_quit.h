#pragma once
// `orvane-agent --quit`, which the installer runs before it replaces or removes the program:
// asks this user's desktop agent to quit through its instance channel and waits until it has,
// and until a headless run of the user has ended. Other users' agents are not touched.
#include <chrono>
#include <filesystem>
#include <string>

#include "app/log/activity_log.h"

namespace orvane {

struct QuitOutcome {
  int status = 0;       // exit_status::synced, agent_quit or still_running
  std::string message;  // what the installer's log and a console show; empty when none ran
};

// `wait` bounds the whole wait, for the desktop agent and a headless run together.
QuitOutcome quit_running_agent(const std::filesystem::path& app_dir, ActivityLog& log,
                               std::chrono::milliseconds wait = std::chrono::seconds(30));

}  // namespace orvane
