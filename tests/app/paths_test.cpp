/*
 * Checks where the agent keeps its data: the folder comes from APPDATA, falls back to the program
 * folder, is created on demand, and holds both the config and the log file. APPDATA belongs to the
 * whole process, so each test changes it through an EnvVariable.
 */
#include "app/paths.h"

#include <gtest/gtest.h>

#include "support/environment.h"
#include "support/temp_dir.h"

namespace orvane {
namespace {

TEST(Paths, DataFolderIsAppDataOrvaneElseTheProgramFolder) {
  test::EnvVariable appdata("APPDATA");  // restored at the end
  appdata.set("/users/x/AppData/Roaming");
  EXPECT_EQ(data_dir_for("/opt/agent"), std::filesystem::path("/users/x/AppData/Roaming/Orvane"));
  // An empty value counts as unset; joined as it is, it would give the relative path "Orvane".
  appdata.set("");
  EXPECT_EQ(data_dir_for("/opt/agent"), std::filesystem::path("/opt/agent"));
  appdata.unset();
  EXPECT_EQ(data_dir_for("/opt/agent"), std::filesystem::path("/opt/agent"));
}

TEST(Paths, MakeAppPathsCreatesTheFolderWithItsParents) {
  test::EnvVariable appdata("APPDATA");  // restored at the end
  test::TempDir dir;
  // Neither "deep" nor "er" exists yet, so creating only the last folder would fail.
  appdata.set((dir / "deep" / "er").string());
  const AppPaths paths = make_app_paths();
  EXPECT_EQ(paths.exe_dir,
            std::filesystem::canonical(std::filesystem::path(ORVANE_BINARY_DIR) / "tests"));
  EXPECT_EQ(paths.app_dir, dir / "deep" / "er" / "Orvane");
  EXPECT_TRUE(std::filesystem::is_directory(paths.app_dir));
  EXPECT_EQ(paths.config_file, paths.app_dir / "config.ini");
  EXPECT_EQ(paths.log_file, paths.app_dir / "orvane_agent.log");
  EXPECT_NO_THROW(make_app_paths());  // an existing folder is fine
}

}  // namespace
}  // namespace orvane
