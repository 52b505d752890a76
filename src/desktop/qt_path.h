#pragma once
// Paths between std::filesystem and Qt without losing characters on any platform.
#include <QString>
#include <filesystem>

namespace orvane::desktop {

inline QString qt_path(const std::filesystem::path& path) {
  return QString::fromStdU16String(path.u16string());
}

}  // namespace orvane::desktop
