#include "tally/text_search.h"

#include <algorithm>
#include <cstring>

namespace orvane::scan {
namespace {

// Compares text at p with needle, letters in any case. For a letter n, (b | 0x20) equals
// (n | 0x20) only when b is the same letter in either case.
bool equals_any_case_at(const char* p, std::string_view needle) {
  for (std::size_t k = 0; k < needle.size(); ++k) {
    const auto n = static_cast<unsigned char>(needle[k]);
    const auto b = static_cast<unsigned char>(p[k]);
    const bool letter = (n | 0x20) >= 'a' && (n | 0x20) <= 'z';
    if (letter ? (b | 0x20) != (n | 0x20) : b != n) return false;
  }
  return true;
}

}  // namespace

std::size_t find_exact(std::string_view text, std::size_t from, std::string_view needle) {
  if (from > text.size() || needle.size() > text.size() - from) return npos;
#ifdef _WIN32
  // No memmem in the Windows C library; the standard search jumps between first characters
  // with memchr.
  return text.find(needle, from);
#else
  const void* hit = memmem(text.data() + from, text.size() - from, needle.data(), needle.size());
  return hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - text.data()) : npos;
#endif
}

std::size_t find_any_case(std::string_view text, std::size_t from, std::string_view needle) {
  if (needle.empty()) return from <= text.size() ? from : npos;
  const char* const end = text.data() + text.size();
  const char* p = text.data() + std::min(from, text.size());
  while (static_cast<std::size_t>(end - p) >= needle.size()) {
    p = static_cast<const char*>(
        std::memchr(p, needle[0], static_cast<std::size_t>(end - p) - needle.size() + 1));
    if (!p) return npos;
    if (equals_any_case_at(p + 1, needle.substr(1)))
      return static_cast<std::size_t>(p - text.data());
    ++p;
  }
  return npos;
}

std::size_t find_char(std::string_view text, std::size_t from, char c) {
  if (from >= text.size()) return npos;
  const void* hit = std::memchr(text.data() + from, c, text.size() - from);
  return hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - text.data()) : npos;
}

bool all_digits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace orvane::scan
