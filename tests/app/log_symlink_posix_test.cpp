// A symbolic link in the log's place is refused, not followed: the file it points to is neither
// written nor narrowed to owner-only.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "app/log/activity_log.h"
#include "support/file_io.h"
#include "support/temp_dir.h"

namespace orvane {
namespace {

TEST(LogSymlink, ALinkInTheLogsPlaceIsNotFollowed) {
  test::TempDir dir;
  const auto target = dir / "someone_elses_file";
  test::write_file(target, "kept as it was\n");
  ASSERT_EQ(chmod(target.c_str(), 0644), 0);
  const auto log_file = dir / "orvane_agent.log";
  std::filesystem::create_symlink(target, log_file);

  ActivityLog log(log_file);
  log.error("Could not load company list: HTTP 500");
  EXPECT_FALSE(log.is_open());
  EXPECT_EQ(test::read_file(target), "kept as it was\n");
  struct stat st {};
  ASSERT_EQ(stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
}

}  // namespace
}  // namespace orvane
