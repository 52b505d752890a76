#pragma once
// The agent's version. Its one home is project(OrvaneAgent VERSION …) in CMakeLists.txt, which
// hands it to the code (ORVANE_VERSION), to the program's Windows version information and to the
// installer.
#include <string_view>

namespace orvane {

inline constexpr std::string_view AGENT_VERSION = ORVANE_VERSION;

}  // namespace orvane
