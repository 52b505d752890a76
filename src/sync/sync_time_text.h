#pragma once
// Times as the agent shows them: "%d %b %Y, %H:%M" with English month abbreviations, whatever
// the machine's locale.
#include <chrono>
#include <string>
#include <string_view>

namespace orvane {

// The local time of `when`, e.g. "05 Mar 2026, 14:07".
std::string local_time_text(std::chrono::system_clock::time_point when);

// The portal's "%Y-%m-%d %H:%M:%S" in the form above; the text as received when it does not
// have that form.
std::string portal_time_text(std::string_view portal_time);

}  // namespace orvane
