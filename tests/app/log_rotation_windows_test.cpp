// A log that a program holds open without allowing renames (a viewer): the rotation waits for
// it, and the older files stay as they were meanwhile, instead of moving up at every try.
#include <windows.h>

#include <gtest/gtest.h>

#include <limits>

#include "app/log/activity_log.h"
#include "app/support/rotated_log.h"
#include "support/temp_dir.h"

namespace orvane {
namespace {

constexpr std::uint64_t kRotateAt = 4096;
constexpr std::uint64_t kAnySize = std::numeric_limits<std::uint64_t>::max();

int first_number(const std::vector<std::string>& messages) {
  int writer = -1, number = -1;
  if (messages.empty() ||
      std::sscanf(messages.front().c_str(), "writer %d line %d", &writer, &number) != 2)
    return -1;
  return number;
}

TEST(LogRotationHeldOpen, AViewerThatForbidsRenamesKeepsTheOlderFilesAndEveryLine) {
  test::TempDir dir;
  const auto file = dir / "orvane_agent.log";
  ActivityLog log(file, {kRotateAt, 2});
  int written = 0;
  for (; written < 300; ++written) log.info(test::numbered_line(0, written));
  const int oldest_kept = first_number(test::messages_across_files(file, kRotateAt));
  ASSERT_GT(oldest_kept, 0);  // rotated more than twice: the first lines are gone by design

  HANDLE viewer = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(viewer, INVALID_HANDLE_VALUE);
  for (; written < 600; ++written) log.info(test::numbered_line(0, written));
  CloseHandle(viewer);

  std::vector<std::string> expected;
  for (int i = oldest_kept; i < written; ++i) expected.push_back(test::numbered_line(0, i));
  EXPECT_EQ(test::messages_across_files(file, kAnySize), expected);
}

}  // namespace
}  // namespace orvane
