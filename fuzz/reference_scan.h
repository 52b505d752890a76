#pragma once
// The reply patterns carried out the plainest way, position by position, straight from their
// definition and without any of the scanners' shortcuts. Quadratic at worst: for small inputs
// only, as the fuzz targets' yardstick.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "app/text_utils.h"

namespace orvane::reference {

inline constexpr std::size_t npos = std::string_view::npos;

inline bool equal_at(std::string_view text, std::size_t at, std::string_view word, bool any_case) {
  if (at > text.size() || word.size() > text.size() - at) return false;
  const std::string_view here = text.substr(at, word.size());
  return any_case ? iequals_ascii(here, word) : here == word;
}

inline std::size_t find(std::string_view text, std::size_t from, std::string_view word,
                        bool any_case) {
  for (std::size_t p = from; p <= text.size(); ++p)
    if (equal_at(text, p, word, any_case)) return p;
  return npos;
}

// Letters, digits, '_' and, as in the scanners, every byte of a non-ASCII character.
inline bool is_word(char c) {
  const auto b = static_cast<unsigned char>(c);
  return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '_' ||
         b >= 0x80;
}

struct Element {
  std::size_t begin, content_begin, content_end, end;
  std::string_view content(std::string_view text) const {
    return text.substr(content_begin, content_end - content_begin);
  }
};

struct Pattern {
  std::string_view open, close;
  bool any_case = true;
  bool open_ends_word = false;  // open not followed by a word character
  bool has_attributes = true;   // open, any characters other than '>', then '>'
  bool one_line = false;        // no line feed in the content
};

// The match of the pattern that starts exactly at p, if any.
inline bool match_at(std::string_view text, std::size_t p, const Pattern& pattern, Element& out) {
  if (!equal_at(text, p, pattern.open, pattern.any_case)) return false;
  std::size_t q = p + pattern.open.size();
  if (pattern.open_ends_word && q < text.size() && is_word(text[q])) return false;
  if (pattern.has_attributes) {
    while (q < text.size() && text[q] != '>') ++q;
    if (q == text.size()) return false;
    ++q;
  }
  for (std::size_t c = q; c < text.size(); ++c) {
    if (equal_at(text, c, pattern.close, pattern.any_case)) {
      out = Element{p, q, c, c + pattern.close.size()};
      return true;
    }
    if (pattern.one_line && text[c] == '\n') return false;
  }
  return false;
}

// Every match, left to right, each search going on after the end of the previous match.
inline std::vector<Element> all_matches(std::string_view text, const Pattern& pattern) {
  std::vector<Element> found;
  Element element{};
  for (std::size_t p = 0; p < text.size();) {
    if (match_at(text, p, pattern, element)) {
      found.push_back(element);
      p = element.end;
    } else {
      ++p;
    }
  }
  return found;
}

inline const Pattern kVoucherBlock{"<VOUCHER", "</VOUCHER>", false, true, false, false};

}  // namespace orvane::reference
