/*
 * Checks how the activity log formats a record and how records reach the file. The formatting
 * tests pass fixed local times to format_log_line and compare the whole result. The file tests
 * write through a log in a temporary folder and read the file back while that log is still open,
 * so they depend on each line being flushed. Their times are not known beforehand, so has_stamp
 * checks just the shape of the stamp, and substr(24) skips it to compare level and message
 * exactly.
 */
#include "app/log/activity_log.h"

#include <gtest/gtest.h>

#include <cctype>
#include <thread>
#include <vector>

#include "app/configuration/config.h"
#include "app/platform/platform_files.h"
#include "support/file_io.h"
#include "support/temp_dir.h"

namespace orvane {
namespace {

// Lines end with this system's line end (CR LF on Windows).
std::vector<std::string> lines_of(const std::string& text) {
  // A line end at the very end of the text adds no empty line, while an unfinished last line is
  // kept. On a system with LF, "a\n" gives one line and "a\nb" gives two.
  const std::string_view eol = platform_eol();
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find(eol, start)) != std::string::npos;
       start = end + eol.size())
    lines.push_back(text.substr(start, end - start));
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

// "YYYY-MM-DD HH:MM:SS,mmm " followed by the level in brackets.
bool has_stamp(std::string_view line) {
  // A 'd' stands for a digit and any other character for itself. Values are not checked, so month
  // 99 would pass.
  const std::string_view shape = "dddd-dd-dd dd:dd:dd,ddd [";
  // The loop below indexes the line by the length of the shape, so a shorter line must be turned
  // away first.
  if (line.size() < shape.size()) return false;
  for (std::size_t i = 0; i < shape.size(); ++i) {
    // isdigit is undefined for a negative char, which a byte of UTF-8 text can be; hence the cast.
    const bool ok = shape[i] == 'd' ? std::isdigit(static_cast<unsigned char>(line[i])) != 0
                                    : line[i] == shape[i];
    if (!ok) return false;
  }
  return true;
}

std::chrono::system_clock::time_point local_time_point(int year, int month, int day, int hour,
                                                       int minute, int second,
                                                       std::chrono::microseconds fraction) {
  std::tm t{};
  // std::tm counts years from 1900 and months from 0: March 2024 is stored as 124 and 2.
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  // -1 lets mktime work out whether daylight saving applies, so the hour comes back as given on a
  // machine in any time zone.
  t.tm_isdst = -1;
  // time_t holds whole seconds here, so the fraction is added afterwards.
  return std::chrono::system_clock::from_time_t(std::mktime(&t)) + fraction;
}

TEST(LogLine, HasLocalTimeCutMillisecondsLevelAndMessage) {
  using std::chrono::microseconds;
  // 999,999 microseconds must give 999: rounding up would carry into the next second.
  EXPECT_EQ(format_log_line(local_time_point(2024, 3, 5, 7, 8, 9, microseconds(999'999)),
                            LogLevel::info, "Synced 12 vouchers"),
            "2024-03-05 07:08:09,999 [INFO] Synced 12 vouchers" + std::string(platform_eol()));
  // 7,900 microseconds are cut to 7, not rounded to 8, and padded to three digits.
  EXPECT_EQ(format_log_line(local_time_point(2025, 12, 31, 23, 59, 59, microseconds(7'900)),
                            LogLevel::warning, "first, second"),
            "2025-12-31 23:59:59,007 [WARNING] first, second" + std::string(platform_eol()));
  // A zero fraction still takes three digits, and a UTF-8 letter passes through unchanged.
  EXPECT_EQ(format_log_line(local_time_point(2024, 1, 1, 0, 0, 0, microseconds(0)), LogLevel::error,
                            "\xE0\xA4\x95 Co."),
            "2024-01-01 00:00:00,000 [ERROR] \xE0\xA4\x95 Co." + std::string(platform_eol()));
}

// A message is one record on one line, and no control reaches a terminal that shows the file:
// a company name or a reply holding a line break cannot write a record of its own.
TEST(LogLine, WritesControlCharactersEscaped) {
  // Each pair holds the message and the text expected in the record. The NUL case gives its
  // length, 8, because a string built from the bare literal would end at the NUL.
  const std::pair<std::string, std::string> cases[] = {
      {"first\nsecond", "first\\nsecond"},
      {"a\r\n2030-01-01 00:00:00,000 [INFO] forged",
       "a\\r\\n2030-01-01 00:00:00,000 [INFO] forged"},
      {"tab\there", "tab\\there"},
      {"\x1b[2Jclear", "\\x1b[2Jclear"},
      {std::string("nul\0byte", 8), "nul\\x00byte"},
      {"bell\x07 del\x7f", "bell\\x07 del\\x7f"},
      {"C1 \xC2\x85 \xC2\x9B", "C1 \\u0085 \\u009b"},            // NEL, CSI
      {"sep \xE2\x80\xA8 \xE2\x80\xA9", "sep \\u2028 \\u2029"},  // line, paragraph
      {"raw \x9B byte \xFF", "raw \\x9b byte \\xff"},            // not UTF-8
      // Invisible characters that reorder or hide text: a name could pass for another.
      {"Acme\xE2\x80\xAEtxt.exe", "Acme\\u202etxt.exe"},  // right-to-left override
      {"zero\xE2\x80\x8Bwidth \xE2\x80\x8F \xEF\xBB\xBF", "zero\\u200bwidth \\u200f \\ufeff"},
      {"\xE2\x80\xAA \xE2\x81\xA0 \xE2\x81\xA4 \xE2\x81\xA6 \xE2\x81\xA9 \xD8\x9C",
       "\\u202a \\u2060 \\u2064 \\u2066 \\u2069 \\u061c"},
      {"\xE2\x80\x8A \xE2\x80\x90 \xE2\x80\xAF \xE2\x81\xA5 \xD8\x9B",  // neighbours stay
       "\xE2\x80\x8A \xE2\x80\x90 \xE2\x80\xAF \xE2\x81\xA5 \xD8\x9B"},
      {"M\xC3\xBCller's Caf\xC3\xA9 \xE0\xA4\x95 \xC2\xA0 \xF0\x9F\x98\x80",  // stays
       "M\xC3\xBCller's Caf\xC3\xA9 \xE0\xA4\x95 \xC2\xA0 \xF0\x9F\x98\x80"},
      {"C:\\Users\\me\\config.ini", "C:\\Users\\me\\config.ini"},  // backslashes stay
  };
  const auto when = local_time_point(2024, 1, 1, 0, 0, 0, std::chrono::microseconds(0));
  for (const auto& [message, written] : cases)
    EXPECT_EQ(format_log_line(when, LogLevel::info, message),
              "2024-01-01 00:00:00,000 [INFO] " + written + std::string(platform_eol()))
        << message;
}

// googletest builds a fresh fixture for each test, so no test sees the log file of another.
class LogFile : public ::testing::Test {
 protected:
  std::filesystem::path file() const { return dir_ / "orvane_agent.log"; }
  test::TempDir dir_;
};

// Unknown tags, among them the empty one and "WARN" in capitals, fall back to INFO: tags are
// matched by exact case.
TEST_F(LogFile, TagsChooseTheLevelAndDimIsNeverWritten) {
  struct Case {
    const char* tag;
    const char* written;  // nullptr: nothing reaches the file
  };
  const Case cases[] = {{"ok", "[INFO]"},     {"info", "[INFO]"}, {"warn", "[WARNING]"},
                        {"error", "[ERROR]"}, {"dim", nullptr},   {"green", "[INFO]"},
                        {"", "[INFO]"},       {"WARN", "[INFO]"}};
  ActivityLog log(file());
  ASSERT_TRUE(log.is_open());
  std::vector<std::string> expected;
  for (const Case& c : cases) {
    log.log_append(std::string("tag ") + c.tag, c.tag);
    if (c.written) expected.push_back(std::string(c.written) + " tag " + c.tag);
  }
  log.log_append("no tag");
  expected.push_back("[INFO] no tag");
  // Not added to the expected lines, so the size check below fails if a debug record reaches the
  // file.
  log.write(LogLevel::debug, "debug line");

  const std::vector<std::string> lines = lines_of(test::read_file(file()));
  // Must stop the test on a mismatch, since the loop indexes `expected` by the number of lines
  // read.
  ASSERT_EQ(lines.size(), expected.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_TRUE(has_stamp(lines[i])) << lines[i];
    EXPECT_EQ(lines[i].substr(24), expected[i]);
  }
}

TEST_F(LogFile, ContinuesAnExistingFileAndFlushesEveryLine) {
  // The earlier line gets the platform's line end, because lines_of splits on nothing else.
  test::write_file(file(), test::with_platform_eol("earlier line\n"));
  ActivityLog log(file());
  log.info("one");
  EXPECT_EQ(lines_of(test::read_file(file())).size(), 2u);  // on disk before the log closes
  log.error("two");
  const std::vector<std::string> lines = lines_of(test::read_file(file()));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "earlier line");
  EXPECT_EQ(lines[2].substr(24), "[ERROR] two");
}

TEST_F(LogFile, UnopenableFileMakesASilentLog) {
  // A path that is a directory cannot be opened for writing, whatever rights the user has.
  std::filesystem::create_directory(file());  // a folder where the file should be
  ActivityLog log(file());
  EXPECT_FALSE(log.is_open());
  // Both ways of writing must return quietly when no file is open, without throwing into the
  // caller.
  log.error("lost");
  log.log_append("lost too", "warn");
  EXPECT_TRUE(std::filesystem::is_directory(file()));
}

TEST_F(LogFile, LinesFromManyThreadsStayWhole) {
  ActivityLog log(file());
  // Long enough that records mixed between threads would show up in the line count, the stamp or
  // the text.
  const std::string message(300, 'm');
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 200; ++i) log.info(message);
    });
  // Joined before the file is read, so all 4 x 200 = 800 records are complete. The threads also
  // hold `log` and `message` by reference.
  for (auto& t : threads) t.join();
  const std::vector<std::string> lines = lines_of(test::read_file(file()));
  ASSERT_EQ(lines.size(), 800u);
  for (const std::string& line : lines) {
    ASSERT_TRUE(has_stamp(line));
    ASSERT_EQ(line.substr(24), "[INFO] " + message);
  }
}

TEST_F(LogFile, SettingUpTwiceGivesTheSameLoggerAndWritesOnce) {
  ActivityLog& first = setup_logging(file());
  ActivityLog& second = setup_logging(file());
  // The same address shows that one logger is shared, and the single line below shows that the
  // second call added no second writer.
  EXPECT_EQ(&first, &second);
  second.info("once");
  const std::vector<std::string> lines = lines_of(test::read_file(file()));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].substr(24), "[INFO] once");
}

}  // namespace
}  // namespace orvane
