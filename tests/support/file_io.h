#pragma once
// Whole-file reads and writes for tests (binary, bytes exactly as given).
#include <filesystem>
#include <string>
#include <string_view>

namespace orvane::test {

void write_file(const std::filesystem::path& file, std::string_view bytes);
// The file's bytes; throws when it cannot be read.
std::string read_file(const std::filesystem::path& file);
// The same, or empty when there is no such file yet (a log before its first line).
std::string read_file_if_present(const std::filesystem::path& file);
// The text with each "\n" written as this system writes a line end to its files and consoles
// (CR LF on Windows).
std::string with_platform_eol(std::string_view text);
// The files in the folder besides lock files ("*.lock", such as config.ini's, which stays there
// for the next save).
std::size_t files_besides_locks(const std::filesystem::path& dir);

}  // namespace orvane::test
