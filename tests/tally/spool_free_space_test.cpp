// A spool never takes the disk's last free space: it fails once writing on would leave less than
// 1 GB or 5 % of the disk free, whichever is larger, and leaves no file behind. The disk is a
// stand-in that shrinks as the spool grows.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>

#include <filesystem>
#include <string>
#include <system_error>

#include "app/paths.h"
#include "support/temp_dir.h"
#include "tally/reply_spool.h"

namespace orvane {
namespace {

using ::testing::HasSubstr;

constexpr std::uint64_t kMB = std::uint64_t{1} << 20;
constexpr std::uint64_t kGB = std::uint64_t{1} << 30;
constexpr auto kUnknown = static_cast<std::uintmax_t>(-1);

struct Disk {
  const char* name;
  std::uintmax_t capacity;
  std::uintmax_t available;
  const char* refused_with;  // the margin the error names; nullptr when the 6 MB fit
};

// The case's name in test output, instead of its bytes.
void PrintTo(const Disk& c, std::ostream* out) {
  *out << c.name;
}

class SpoolFreeSpace : public ::testing::TestWithParam<Disk> {};

TEST_P(SpoolFreeSpace, SixMegabytesFitOnlyAboveTheMargin) {
  const Disk& disk = GetParam();
  test::TempDir dir;
  std::uint64_t fed = 0;
  ReplySpoolOptions options{dir.path(), 1024, 500};
  options.disk_space = [&](const std::filesystem::path& folder) {
    EXPECT_EQ(folder, dir.path());
    const std::uintmax_t used = disk.available == kUnknown ? 0 : fed;
    return std::filesystem::space_info{disk.capacity, disk.available - used, disk.available - used};
  };
  std::string error;
  try {
    ReplySpooler spooler(options);
    for (; fed < 6 * kMB; fed += 64 * 1024) spooler.take(std::string(64 * 1024, 'x'));
  } catch (const std::system_error& e) {
    error = e.what();
  }
  if (disk.refused_with) {
    EXPECT_THAT(error, HasSubstr("voucher spool " + path_text(dir.path())));
    EXPECT_THAT(error, HasSubstr(std::string("cannot be written: less than ") + disk.refused_with +
                                 " would stay free on the disk"));
  } else {
    EXPECT_EQ(error, "");
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

INSTANTIATE_TEST_SUITE_P(
    Disks, SpoolFreeSpace,
    ::testing::Values(
        // A small system disk keeps 1 GB, more than its 5 %.
        Disk{"small_disk_near_its_gigabyte", 16 * kGB, kGB + 3 * kMB, "1.0 GB"},
        Disk{"small_disk_with_room", 16 * kGB, kGB + 12 * kMB, nullptr},
        // A larger one keeps 5 % of itself.
        Disk{"large_disk_near_its_five_percent", 200 * kGB, 10 * kGB + 3 * kMB, "10.0 GB"},
        Disk{"large_disk_with_room", 200 * kGB, 10 * kGB + 12 * kMB, nullptr},
        // A disk that cannot be asked is not held against the spool.
        Disk{"unknown_disk", kUnknown, kUnknown, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orvane
