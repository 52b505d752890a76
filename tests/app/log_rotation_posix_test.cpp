// The log's rotation between real processes (the desktop agent and a scheduled run), and the
// owner-only mode of every file it leaves.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/log/activity_log.h"
#include "app/support/rotated_log.h"
#include "support/temp_dir.h"

namespace orvane {
namespace {

constexpr std::uint64_t kRotateAt = 4096;

TEST(LogRotationProcesses, TwoProcessesCrossingTheLimitLoseNoLineAndKeepOwnerOnlyFiles) {
  test::TempDir dir;
  const auto file = dir / "orvane_agent.log";
  std::vector<pid_t> children;
  for (int writer = 0; writer < 2; ++writer) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ActivityLog log(file, {kRotateAt, 100});
      for (int i = 0; i < 1500; ++i) log.info(test::numbered_line(writer, i));
      _exit(0);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  test::expect_every_line_once_in_order(file, 2, 1500, kRotateAt);
  for (const auto& f : test::log_files_oldest_first(file)) {
    struct stat info {};
    ASSERT_EQ(stat(f.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u) << f;
  }
}

}  // namespace
}  // namespace orvane
