#pragma once
// The running process as another of the user's processes sees it, where Windows and POSIX
// differ.
#include <cstdint>

namespace orvane {

// This process's id.
std::uint32_t current_process_id();

// Lets process `pid` bring its window to the front. Windows gives that right only to the
// process the user is working with, and the second start that asks the running agent to show
// its window is that process, not the agent: it hands the right on before it asks. POSIX:
// window managers decide on their own; nothing to do.
void allow_foreground_window(std::uint32_t pid);

}  // namespace orvane
