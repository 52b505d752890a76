#pragma once
// Process facts whose lookup differs between Windows and POSIX.
#include <filesystem>
#include <optional>

namespace orvane {

// The value of APPDATA as a path; nullopt when it is unset or empty.
std::optional<std::filesystem::path> appdata_from_environment();

}  // namespace orvane
