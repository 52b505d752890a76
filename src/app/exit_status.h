#pragma once
// The agent's exit statuses. The task scheduler sees only these: a run that synced less than
// everything must never end like one that synced it all.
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
// Another headless run holds the guard; this trigger was skipped.
inline constexpr int run_in_progress = 4;

}  // namespace orvane::exit_status
