#include "app/support/rotated_log.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>

#include "app/configuration/config.h"
#include "app/log/log_rotation.h"
#include "app/platform/platform_files.h"
#include "support/file_io.h"

namespace orvane::test {

std::string numbered_line(int writer, int number) {
  char text[48];
  std::snprintf(text, sizeof text, "writer %d line %05d", writer, number);
  return text;
}

std::vector<std::filesystem::path> log_files_oldest_first(const std::filesystem::path& log) {
  std::vector<std::filesystem::path> files;
  int highest = 0;
  while (std::filesystem::exists(rotated_log_name(log, highest + 1))) ++highest;
  for (int k = highest; k >= 1; --k) files.push_back(rotated_log_name(log, k));
  if (std::filesystem::exists(log)) files.push_back(log);
  return files;
}

std::vector<std::string> messages_across_files(const std::filesystem::path& log,
                                               std::uint64_t max_bytes) {
  const std::vector<std::filesystem::path> files = log_files_oldest_first(log);
  EXPECT_GE(files.size(), 2u) << "the log was never rotated";
  const std::string eol(platform_eol());
  std::vector<std::string> messages;
  for (const auto& file : files) {
    const std::string text = read_file(file);
    EXPECT_LE(text.size(), max_bytes) << file;
    EXPECT_TRUE(text.empty() || text.ends_with(eol)) << file << " ends inside a line";
    for (std::size_t start = 0, end; (end = text.find(eol, start)) != std::string::npos;
         start = end + eol.size()) {
      const std::size_t message = text.find("] ", start);
      messages.push_back(message < end ? text.substr(message + 2, end - message - 2) : "");
    }
  }
  return messages;
}

void expect_every_line_once_in_order(const std::filesystem::path& log, int writers, int lines_each,
                                     std::uint64_t max_bytes) {
  std::map<int, int> next;  // writer -> the number its next line must carry
  for (const std::string& message : messages_across_files(log, max_bytes)) {
    int writer = -1, number = -1;
    ASSERT_EQ(std::sscanf(message.c_str(), "writer %d line %d", &writer, &number), 2) << message;
    ASSERT_EQ(number, next[writer]) << "writer " << writer << ": a line out of order or lost";
    ++next[writer];
  }
  for (int w = 0; w < writers; ++w) EXPECT_EQ(next[w], lines_each) << "writer " << w;
  EXPECT_EQ(next.size(), static_cast<std::size_t>(writers));
}

}  // namespace orvane::test
