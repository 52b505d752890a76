#pragma once
// The agent's exit statuses. The task scheduler and the installer see only these: a run that
// synced less than everything must never end like one that synced it all.
namespace orvane::exit_status {

// Every company synced and every upload was accepted.
inline constexpr int synced = 0;
// Some company failed (an upload not accepted, Tally or a save failing, a company the portal
// sent without credentials), or the run could not sync at all (Tally or the registry
// unreachable); also any other fault that stops the program.
inline constexpr int sync_failed = 1;
// The command line could not be read.
inline constexpr int usage_error = 2;
// config.ini is missing what a sync needs, or cannot be read (a folder, unreadable, invalid).
inline constexpr int not_configured = 3;
// Another headless run of the user holds the guard; this trigger was skipped.
inline constexpr int run_in_progress = 4;
// --quit (the installer): the user's desktop agent was running and has quit, so the installer
// starts it again after an upgrade. 0 says that none was running.
inline constexpr int agent_quit = 5;
// --quit: the user's desktop agent or a headless run of the user was still running when the wait
// ended; the program's files are still in use.
inline constexpr int still_running = 6;

}  // namespace orvane::exit_status
