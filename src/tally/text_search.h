#pragma once
// Fast forward searches over reply text. Replies run to hundreds of megabytes, so every scanner
// is built from these few searches and never backtracks far.
#include <cstddef>
#include <string_view>

namespace orvane::scan {

inline constexpr std::size_t npos = std::string_view::npos;

// The first occurrence of needle at or after from, matched exactly.
std::size_t find_exact(std::string_view text, std::size_t from, std::string_view needle);

// The first occurrence of needle at or after from, ASCII letters matched in any case. The
// needle's first character must not be a letter (every pattern here starts with '<' or '"'),
// so the search can jump between occurrences of it.
std::size_t find_any_case(std::string_view text, std::size_t from, std::string_view needle);

// The same searches driven by memchr/memmem alone, for processors without SSE2 (the searches
// above use a 16-byte filter where SSE2 exists).
namespace portable {
std::size_t find_exact(std::string_view text, std::size_t from, std::string_view needle);
std::size_t find_any_case(std::string_view text, std::size_t from, std::string_view needle);
}  // namespace portable

// The first occurrence of c at or after from.
std::size_t find_char(std::string_view text, std::size_t from, char c);

// A letter, a digit or an underscore. Replies are UTF-8, and a byte of 0x80 or above starts or
// continues a non-ASCII character, which in Tally's tags and names is a letter in practice; such
// bytes therefore count as word characters too.
inline bool is_word_byte(char c) {
  const auto b = static_cast<unsigned char>(c);
  return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '_' ||
         b >= 0x80;
}

// True when text[at] exists and is a word character.
inline bool word_byte_at(std::string_view text, std::size_t at) {
  return at < text.size() && is_word_byte(text[at]);
}

// One or more ASCII digits and nothing else.
bool all_digits(std::string_view text);

}  // namespace orvane::scan
