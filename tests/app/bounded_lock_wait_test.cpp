// A lock that another holder keeps is waited for within a bound, never for ever: the lock file
// held through another open of it, as another process holds it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <set>
#include <thread>

#include "app/configuration/config.h"
#include "app/log/activity_log.h"
#include "app/paths.h"
#include "app/platform/platform_file_lock.h"
#include "app/platform/platform_files.h"
#include "app/support/rotated_log.h"
#include "support/environment.h"
#include "support/file_io.h"
#include "support/temp_dir.h"

namespace orvane {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;

TEST(BoundedLockWait, AHolderThatKeepsItPastTheLimitIsATimeOutNamingTheLock) {
  test::TempDir dir;
  const auto lock_file = dir / "config.ini.lock";
  const FileLock holder(lock_file);
  try {
    FileLock::acquire_within(lock_file, 300ms);
    FAIL() << "the lock was taken while held";
  } catch (const LockWaitTimedOut& e) {
    EXPECT_EQ(std::string(e.what()), "waited 300 ms for the lock on " + path_text(lock_file) +
                                         ", another process still holds it");
  }
}

TEST(BoundedLockWait, ALockLetGoWithinTheLimitIsTakenAndGivingUpEndsTheWait) {
  test::TempDir dir;
  const auto lock_file = dir / "company_sync.lock";
  std::optional<FileLock> holder(std::in_place, lock_file);
  std::thread release([&] {
    std::this_thread::sleep_for(200ms);
    holder.reset();
  });
  EXPECT_TRUE(FileLock::acquire_within(lock_file, 60s).has_value());
  release.join();

  const FileLock held(lock_file);
  int asked = 0;
  EXPECT_FALSE(FileLock::acquire_within(lock_file, 60s, [&] { return ++asked == 3; }));
  EXPECT_EQ(asked, 3);
}

// The log's lock held by a process that never lets go: the first line waits once, one ERROR line
// names the lock, and every line is still written, the later ones without waiting again.
TEST(BoundedLockWait, TheLogGivesUpItsLockOnceAndKeepsEveryLine) {
  test::TempDir dir;
  const auto file = dir / "orvane_agent.log";
  const FileLock holder(lock_file_for(file));
  ActivityLog log(file, {}, 300ms);
  EXPECT_FALSE(log.gave_up_waiting_for_lock());
  log.info("first");
  log.warning("second");
  log.error("third");
  EXPECT_TRUE(log.gave_up_waiting_for_lock());
  const std::string text = test::read_file_if_present(file);
  const std::string eol(platform_eol());
  EXPECT_THAT(text, HasSubstr("[ERROR] Activity log: waited 300 ms for the lock on " +
                              path_text(lock_file_for(file)) +
                              ", another process still holds it; lines are appended without it, "
                              "and the log is not rotated, until the agent starts again" +
                              eol));
  EXPECT_THAT(text, HasSubstr("[INFO] first" + eol));
  EXPECT_THAT(text, HasSubstr("[WARNING] second" + eol));
  EXPECT_THAT(text, HasSubstr("[ERROR] third" + eol));
  std::size_t errors = 0;
  for (auto at = text.find("[ERROR]"); at != std::string::npos; at = text.find("[ERROR]", at + 1))
    ++errors;
  EXPECT_EQ(errors, 2u);  // the one about the lock, and "third"
}

// Two logs on one file that both gave up the held lock, writing at once: the system puts each
// line at the file's end as it finds it (O_APPEND; FILE_APPEND_DATA on Windows), so no line
// overwrites another.
TEST(BoundedLockWait, LogsWritingWithoutTheLockOverwriteNoLine) {
  if (test::under_wine())
    GTEST_SKIP() << "under Wine two append-only handles overwrite each other's lines; Windows "
                    "itself writes through such a handle at the end of the file";
  test::TempDir dir;
  const auto file = dir / "orvane_agent.log";
  const FileLock holder(lock_file_for(file));
  constexpr int kLines = 2000;
  ActivityLog first(file, {}, 100ms), second(file, {}, 100ms);
  std::thread other([&] {
    for (int i = 0; i < kLines; ++i) second.info(test::numbered_line(1, i));
  });
  for (int i = 0; i < kLines; ++i) first.info(test::numbered_line(0, i));
  other.join();

  std::multiset<std::string> messages;
  const std::string text = test::read_file_if_present(file);
  const std::string_view eol = platform_eol();
  for (std::size_t start = 0, end; (end = text.find(eol, start)) != std::string::npos;
       start = end + eol.size()) {
    const std::string line = text.substr(start, end - start);
    if (line.find("] writer ") != std::string::npos)
      messages.insert(line.substr(line.find("] writer ") + 2));
  }
  std::multiset<std::string> expected;
  for (int writer = 0; writer < 2; ++writer)
    for (int i = 0; i < kLines; ++i) expected.insert(test::numbered_line(writer, i));
  EXPECT_EQ(messages, expected);
}

}  // namespace
}  // namespace orvane
