// The activity log's bound: past the size limit the file is renamed to .1 (older ones move up)
// and a new one starts, without losing or repeating a line, also with two writers at once.
#include "app/log/log_rotation.h"

#include <gtest/gtest.h>

#include <thread>

#include "app/log/activity_log.h"
#include "app/support/rotated_log.h"
#include "support/file_io.h"
#include "support/temp_dir.h"

namespace orvane {
namespace {

constexpr std::uint64_t kLimit = 4096;  // about a hundred lines a file

// One writer, or two logs on one file taking turns line by line, each with its own handle, as
// the desktop agent and a scheduled run do: the files, oldest first, hold the lines in the
// order they were written, so each writer follows the other's rotation into the new file.
TEST(LogRotation, PastTheLimitEveryLineStaysOnceInTheOrderWritten) {
  for (const int writers : {1, 2}) {
    SCOPED_TRACE(writers);
    test::TempDir dir;
    const auto file = dir / "orvane_agent.log";
    std::vector<std::string> written;
    {
      ActivityLog first(file, {kLimit, 100});
      ActivityLog second(file, {kLimit, 100});
      for (int i = 0; i < 1000; ++i) {
        const int writer = i % writers;
        written.push_back(test::numbered_line(writer, i));
        (writer == 0 ? first : second).info(written.back());
      }
    }
    EXPECT_EQ(test::messages_across_files(file, kLimit), written);
  }
}

TEST(LogRotation, OnlyTheNewestKeptFilesRemain) {
  test::TempDir dir;
  const auto file = dir / "orvane_agent.log";
  {
    ActivityLog log(file, {kLimit, 2});
    for (int i = 0; i < 1000; ++i) log.info(test::numbered_line(0, i));
  }
  EXPECT_EQ(test::log_files_oldest_first(file),
            (std::vector{rotated_log_name(file, 2), rotated_log_name(file, 1), file}));
  // The newest lines, the last one included, are the ones kept.
  EXPECT_TRUE(test::read_file(file).find(test::numbered_line(0, 999)) != std::string::npos);
}

// The same at once, from two threads: nothing lost or repeated, each writer's lines in order.
TEST(LogRotation, TwoWritersCrossingTheLimitTogetherLoseNoLine) {
  test::TempDir dir;
  const auto file = dir / "orvane_agent.log";
  {
    ActivityLog first(file, {kLimit, 100});
    ActivityLog second(file, {kLimit, 100});
    std::thread a([&] {
      for (int i = 0; i < 1000; ++i) first.info(test::numbered_line(0, i));
    });
    std::thread b([&] {
      for (int i = 0; i < 1000; ++i) second.info(test::numbered_line(1, i));
    });
    a.join();
    b.join();
  }
  test::expect_every_line_once_in_order(file, 2, 1000, kLimit);
}

}  // namespace
}  // namespace orvane
