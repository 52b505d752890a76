// config.ini's POSIX side: owner-only file mode and a write cut short by the file size limit.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include "app/configuration/config.h"
#include "support/file_io.h"
#include "support/temp_dir.h"

namespace orvane {
namespace {

class ConfigSavePosix : public ::testing::Test {
 protected:
  std::filesystem::path file() const { return dir_ / "config.ini"; }
  test::TempDir dir_;
};

TEST_F(ConfigSavePosix, ReplacesTheFileWithOwnerOnlyPermissionsAndLeavesNoTemporaryFile) {
  test::write_file(file(), "[agent]\nmaster_key = old\n");
  ASSERT_EQ(chmod(file().c_str(), 0644), 0);
  Config cfg = load_cfg(file());
  cfg.set("agent", "master_key", "new");
  save_cfg(cfg, file());
  struct stat st {};
  ASSERT_EQ(stat(file().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(load_cfg(file()).get("agent", "master_key"), "new");
  EXPECT_EQ(test::files_besides_locks(dir_.path()), 1u);
}

// A write that fails half-way (here: the file size limit, as on a full disk) must leave the old
// config.ini whole and no temporary file behind.
TEST_F(ConfigSavePosix, FailedWriteLeavesTheOldFileIntact) {
  const std::string old_text = "[agent]\nmaster_key = old\n";
  test::write_file(file(), old_text);
  Config cfg = load_cfg(file());
  cfg.set("agent", "master_key", std::string(4096, 'x'));

  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  auto old_handler = signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  small.rlim_cur = 100;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  std::string error;
  try {
    save_cfg(cfg, file());
  } catch (const std::runtime_error& e) {
    error = e.what();
  }
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, old_handler);

  EXPECT_NE(error.find("Cannot save " + file().string() + " (writing)"), std::string::npos)
      << error;
  EXPECT_EQ(test::read_file(file()), old_text);
  EXPECT_EQ(load_cfg(file()).get("agent", "master_key"), "old");
  EXPECT_EQ(test::files_besides_locks(dir_.path()), 1u);
}

}  // namespace
}  // namespace orvane
