#pragma once
// Reading config.ini's text.
#include <string_view>

#include "app/configuration/config.h"

namespace orvane {

// Reads INI text on top of `base` (sections and options of the text replace or extend it).
// Throws ConfigError for text that is not UTF-8, an option before the first header, a line
// without delimiter, and a section or option given twice in the text.
Config parse_ini(std::string_view text, Config base = {});

}  // namespace orvane
