#pragma once
// Names the calling thread for debuggers and process viewers.
#include <string>

namespace orvane::desktop {

// Linux keeps at most 15 characters of a thread name; longer names are cut there.
void set_current_thread_name(const std::string& name);

}  // namespace orvane::desktop
