#pragma once
// Reading a rotated activity log back: the files oldest first, and the check that writers'
// numbered lines all arrived once and in order across them.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace orvane::test {

// The message of line `number` of writer `writer`: "writer 1 line 00042".
std::string numbered_line(int writer, int number);

// <log>.N down to <log>.1, then <log>: every one that exists, oldest first.
std::vector<std::filesystem::path> log_files_oldest_first(const std::filesystem::path& log);

// The messages of every line of the files, oldest first; checks on the way that every file holds
// whole lines and at most `max_bytes`, and that the log was rotated at least once.
std::vector<std::string> messages_across_files(const std::filesystem::path& log,
                                               std::uint64_t max_bytes);

// Every line of writers 0..writers-1, numbers 0..lines_each-1, is in the files exactly once,
// each writer's in the order it wrote them; every file holds whole lines and at most `max_bytes`;
// the log was rotated at least once.
void expect_every_line_once_in_order(const std::filesystem::path& log, int writers, int lines_each,
                                     std::uint64_t max_bytes);

}  // namespace orvane::test
