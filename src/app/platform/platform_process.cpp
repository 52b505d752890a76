#include "app/platform/platform_process.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace orvane {

#ifdef _WIN32

std::uint32_t current_process_id() {
  return GetCurrentProcessId();
}

void allow_foreground_window(std::uint32_t pid) {
  // Fails when this process has no right to hand on (it is not in front itself): the window
  // then flashes on the taskbar instead of coming forward, which is all Windows allows.
  AllowSetForegroundWindow(pid);
}

#else

std::uint32_t current_process_id() {
  return static_cast<std::uint32_t>(getpid());
}

void allow_foreground_window(std::uint32_t) {}

#endif

}  // namespace orvane
