#pragma once
// Writing config.ini's text.
#include <string>
#include <string_view>

#include "app/configuration/config.h"

namespace orvane {

// Writes the object in the agent's format with the given line ending.
std::string write_ini(const Config& cfg, std::string_view eol);

}  // namespace orvane
