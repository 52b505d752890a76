#include "app/paths.h"

#include <stdexcept>
#include <system_error>

#include "app/platform/platform_paths.h"

namespace orvane {

std::string path_text(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

std::filesystem::path data_dir_for(const std::filesystem::path& exe_dir) {
  if (std::optional<std::filesystem::path> appdata = appdata_from_environment())
    return *appdata / "Orvane";
  return exe_dir;
}

AppPaths make_app_paths() {
  AppPaths paths;
  paths.exe_dir = executable_dir();
  paths.app_dir = data_dir_for(paths.exe_dir);
  std::error_code ec;
  std::filesystem::create_directories(paths.app_dir, ec);
  if (!ec && !std::filesystem::is_directory(paths.app_dir, ec))
    ec = std::make_error_code(std::errc::not_a_directory);
  if (ec)
    throw std::runtime_error("Cannot create the data folder " + path_text(paths.app_dir) + ": " +
                             ec.message());
  paths.config_file = paths.app_dir / "config.ini";
  paths.log_file = paths.app_dir / "orvane_agent.log";
  return paths;
}

}  // namespace orvane
