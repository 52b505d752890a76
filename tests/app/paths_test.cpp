#include "app/paths.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "support/temp_dir.h"

namespace orvane {
namespace {

// Restores APPDATA as it was when the test began.
class AppDataVariable {
 public:
  AppDataVariable() {
    if (const char* v = getenv("APPDATA")) saved_ = v;
  }
  ~AppDataVariable() {
    if (saved_)
      setenv("APPDATA", saved_->c_str(), 1);
    else
      unsetenv("APPDATA");
  }
  void set(const std::string& value) { setenv("APPDATA", value.c_str(), 1); }
  void unset() { unsetenv("APPDATA"); }

 private:
  std::optional<std::string> saved_;
};

TEST(Paths, DataFolderIsAppDataOrvaneElseTheProgramFolder) {
  AppDataVariable appdata;
  appdata.set("/users/x/AppData/Roaming");
  EXPECT_EQ(data_dir_for("/opt/agent"), std::filesystem::path("/users/x/AppData/Roaming/Orvane"));
  appdata.set("");
  EXPECT_EQ(data_dir_for("/opt/agent"), std::filesystem::path("/opt/agent"));
  appdata.unset();
  EXPECT_EQ(data_dir_for("/opt/agent"), std::filesystem::path("/opt/agent"));
}

TEST(Paths, MakeAppPathsCreatesTheFolderWithItsParents) {
  AppDataVariable appdata;
  test::TempDir dir;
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
