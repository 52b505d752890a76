#pragma once
// Where the agent keeps its files: the executable's folder and the per-user data folder.
#include <filesystem>
#include <string>

namespace orvane {

struct AppPaths {
  std::filesystem::path exe_dir;      // folder of the running executable
  std::filesystem::path app_dir;      // per-user data folder (created)
  std::filesystem::path config_file;  // app_dir / "config.ini"
  std::filesystem::path log_file;     // app_dir / "orvane_agent.log"
};

// A path as UTF-8 text for messages; unlike path::string() it never fails on Windows for names
// outside the ANSI code page.
std::string path_text(const std::filesystem::path& path);

// Folder that holds the running executable (platform specific).
std::filesystem::path executable_dir();

// The data folder rule: APPDATA/Orvane when APPDATA is set and not empty, else exe_dir.
// Pure: reads the environment, creates nothing.
std::filesystem::path data_dir_for(const std::filesystem::path& exe_dir);

// Fixes all four paths and creates the data folder with its parents.
// Throws std::runtime_error naming the folder when it cannot be created.
AppPaths make_app_paths();

}  // namespace orvane
