// A symbolic link (a reparse point) in the log's place is refused, not followed: the file it
// points to is not written.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <system_error>

#include "app/log/activity_log.h"
#include "support/file_io.h"
#include "support/temp_dir.h"

namespace orvane {
namespace {

TEST(LogReparsePoint, ALinkInTheLogsPlaceIsNotFollowed) {
  test::TempDir dir;
  const auto target = dir / "someone_elses_file";
  test::write_file(target, "kept as it was\r\n");
  const auto log_file = dir / "orvane_agent.log";
  std::error_code ec;
  std::filesystem::create_symlink(target, log_file, ec);
  if (ec) GTEST_SKIP() << "this system makes no symbolic link here: " << ec.message();

  ActivityLog log(log_file);
  log.error("Could not load company list: HTTP 500");
  EXPECT_FALSE(log.is_open());
  EXPECT_EQ(test::read_file(target), "kept as it was\r\n");
}

}  // namespace
}  // namespace orvane
