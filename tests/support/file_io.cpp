/*
 * Each helper handles its whole file or text in one call and keeps no state. Files are opened in
 * binary mode so that line ends pass through untouched; only with_platform_eol() converts them, in
 * memory.
 */
#include "support/file_io.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "app/configuration/config.h"
#include "app/platform/platform_files.h"

namespace orvane::test {

void write_file(const std::filesystem::path& file, std::string_view bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // A failed open shows up here too, since writing to an unopened stream leaves it in a failed
  // state.
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

std::string read_file(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + file.string());
  std::ostringstream buffer;
  buffer << in.rdbuf();
  return std::move(buffer).str();
}

std::string read_file_if_present(const std::filesystem::path& file) {
  return std::filesystem::is_regular_file(file) ? read_file(file) : std::string();
}

std::size_t files_besides_locks(const std::filesystem::path& dir) {
  std::size_t n = 0;
  // The iterator does not descend, so a subfolder counts as one entry.
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    if (entry.path().extension() != ".lock") ++n;
  return n;
}

std::string with_platform_eol(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\n')
      out += platform_eol();
    else
      out += c;
  }
  return out;
}

}  // namespace orvane::test
