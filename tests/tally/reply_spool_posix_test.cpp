// Faults of the spool file: each is an error that names the spool and its cause, and no spool
// file stays behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <filesystem>
#include <functional>
#include <string>
#include <system_error>

#include "app/platform/platform_spool_file.h"
#include "support/file_io.h"
#include "support/temp_dir.h"
#include "tally/reply_spool.h"

namespace orvane {
namespace {

std::string error_of(const std::function<void()>& step) {
  try {
    step();
  } catch (const std::system_error& e) {
    return e.what();
  }
  return "(no error)";
}

// The spool is gone from the folder while it is written and read: a kill leaves nothing, and no
// other account can open it by its name.
TEST(SpoolFile, ReadsBackWhatWasWrittenAndLeavesNoNameInTheFolder) {
  test::TempDir dir;
  SpoolFile spool(dir.path());
  spool.append("<ENVELOPE>");
  spool.append(std::string(100000, 'x'));
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
  char bytes[10];
  spool.read_at(0, bytes, 10);
  EXPECT_EQ(std::string(bytes, 10), "<ENVELOPE>");
  EXPECT_EQ(spool.size(), 100010u);
  EXPECT_NE(error_of([&] { spool.read_at(100005, bytes, 10); }).find("ends before"),
            std::string::npos);
}

TEST(SpoolFile, AFolderThatCannotHoldItIsAnErrorNamingIt) {
  test::TempDir dir;
  const auto missing = dir.path() / "gone";
  const std::string error = error_of([&] {
    ReplySpooler spooler({missing, 16, 500});
    spooler.take(std::string(64, 'x'));
  });
  EXPECT_NE(error.find("voucher spool " + missing.string()), std::string::npos) << error;
  EXPECT_NE(error.find("cannot be created"), std::string::npos) << error;
}

// As on a full disk: the file size limit stops the write half-way.
TEST(SpoolFile, AWriteThatFailsHalfWayIsAnErrorAndTheSpoolIsRemoved) {
  test::TempDir dir;
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  auto old_handler = signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  small.rlim_cur = 256 << 10;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const std::string error = error_of([&] {
    ReplySpooler spooler({dir.path(), 1024, 500});
    for (int i = 0; i < 16; ++i) spooler.take(std::string(64 << 10, 'x'));
  });
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, old_handler);
  EXPECT_NE(error.find("voucher spool " + dir.path().string()), std::string::npos) << error;
  EXPECT_NE(error.find("cannot be written"), std::string::npos) << error;
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(SpoolFile, LeftOversOfAKilledRunAreRemovedAndNothingElse) {
  test::TempDir dir;
  test::write_file(dir.path() / "orvane_spool-Ab12Cd", "<ENVELOPE>");
  test::write_file(dir.path() / "config.ini", "[agent]\n");
  test::write_file(dir.path() / "orvane_agent.log", "");
  remove_stale_spool_files(dir.path());
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "orvane_spool-Ab12Cd"));
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "config.ini"));
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "orvane_agent.log"));
}

}  // namespace
}  // namespace orvane
