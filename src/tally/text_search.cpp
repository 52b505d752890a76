#include "tally/text_search.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64) || defined(_M_AMD64)
#define ORVANE_SCAN_SSE2 1
#include <emmintrin.h>
#endif

namespace orvane::scan {
namespace {

bool is_ascii_letter(unsigned char c) {
  return (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
}

// Compares text at p with needle, letters in any case. For a letter n, (b | 0x20) equals
// (n | 0x20) only when b is the same letter in either case.
bool equals_any_case_at(const char* p, std::string_view needle) {
  for (std::size_t k = 0; k < needle.size(); ++k) {
    const auto n = static_cast<unsigned char>(needle[k]);
    const auto b = static_cast<unsigned char>(p[k]);
    if (is_ascii_letter(n) ? (b | 0x20) != (n | 0x20) : b != n) return false;
  }
  return true;
}

#ifdef ORVANE_SCAN_SSE2
// In tag-dense text a '<' comes every few bytes, so stopping at each one costs more than the
// scan itself. Sixteen bytes at a time, this filter stops only where the needle's first byte and
// its first letter (the tag name's first letter, after "<" or "</") both fit; each such
// candidate is then compared in full.
template <class Matches>
std::size_t find_by_byte_pair(std::string_view text, std::size_t from, std::string_view needle,
                              bool any_case, Matches matches) {
  std::size_t offset = needle.size() > 1 ? 1 : 0;
  while (offset + 1 < needle.size() && !is_ascii_letter(static_cast<unsigned char>(needle[offset])))
    ++offset;
  const auto key_byte = static_cast<unsigned char>(needle[offset]);
  const bool fold = any_case && is_ascii_letter(key_byte);
  const __m128i first = _mm_set1_epi8(needle[0]);
  const __m128i key = _mm_set1_epi8(static_cast<char>(fold ? (key_byte | 0x20) : key_byte));
  const __m128i fold_bits = _mm_set1_epi8(fold ? 0x20 : 0);

  const char* const data = text.data();
  const std::size_t last_start = text.size() - needle.size();
  const auto candidates_at = [&](std::size_t at) {
    const __m128i at_first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
    const __m128i at_key = _mm_or_si128(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at + offset)), fold_bits);
    return _mm_and_si128(_mm_cmpeq_epi8(at_first, first), _mm_cmpeq_epi8(at_key, key));
  };
  // The match among the candidates of the 16 bytes at `at`, or npos. A candidate too near the
  // end of the text for the needle is no match.
  const auto check = [&](std::size_t at, unsigned mask) {
    for (; mask != 0; mask &= mask - 1) {
      const std::size_t candidate = at + static_cast<std::size_t>(std::countr_zero(mask));
      if (candidate > last_start) return npos;
      if (matches(data + candidate)) return candidate;
    }
    return npos;
  };
  std::size_t p = from;
  // Four blocks of 16 are tested together: most stretches of text hold no candidate at all.
  for (; p + offset + 64 <= text.size(); p += 64) {
    const __m128i c0 = candidates_at(p), c1 = candidates_at(p + 16);
    const __m128i c2 = candidates_at(p + 32), c3 = candidates_at(p + 48);
    if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(c0, c1), _mm_or_si128(c2, c3))) == 0) continue;
    const __m128i blocks[] = {c0, c1, c2, c3};
    for (std::size_t b = 0; b < 4; ++b) {
      const std::size_t found =
          check(p + 16 * b, static_cast<unsigned>(_mm_movemask_epi8(blocks[b])));
      if (found != npos) return found;
    }
  }
  for (; p + offset + 16 <= text.size(); p += 16) {
    const std::size_t found = check(p, static_cast<unsigned>(_mm_movemask_epi8(candidates_at(p))));
    if (found != npos) return found;
  }
  for (; p <= last_start; ++p)
    if (data[p] == needle[0] && matches(data + p)) return p;
  return npos;
}
#endif

}  // namespace

namespace portable {

std::size_t find_exact(std::string_view text, std::size_t from, std::string_view needle) {
  if (from > text.size() || needle.size() > text.size() - from) return npos;
#ifdef _WIN32
  // No memmem in the Windows C library; the standard search jumps between first characters
  // with memchr.
  return text.find(needle, from);
#else
  if (needle.empty()) return from;
  const void* hit = memmem(text.data() + from, text.size() - from, needle.data(), needle.size());
  return hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - text.data()) : npos;
#endif
}

std::size_t find_any_case(std::string_view text, std::size_t from, std::string_view needle) {
  if (from > text.size() || needle.size() > text.size() - from) return npos;
  if (needle.empty()) return from;
  const std::string_view rest = needle.substr(1);
  const char* const end = text.data() + text.size();
  for (const char* p = text.data() + from; static_cast<std::size_t>(end - p) >= needle.size();
       ++p) {
    p = static_cast<const char*>(
        std::memchr(p, needle[0], static_cast<std::size_t>(end - p) - needle.size() + 1));
    if (!p) return npos;
    if (equals_any_case_at(p + 1, rest)) return static_cast<std::size_t>(p - text.data());
  }
  return npos;
}

}  // namespace portable

std::size_t find_exact(std::string_view text, std::size_t from, std::string_view needle) {
#ifdef ORVANE_SCAN_SSE2
  if (from > text.size() || needle.size() > text.size() - from) return npos;
  if (needle.empty()) return from;
  return find_by_byte_pair(text, from, needle, false, [needle](const char* p) {
    return std::memcmp(p, needle.data(), needle.size()) == 0;
  });
#else
  return portable::find_exact(text, from, needle);
#endif
}

std::size_t find_any_case(std::string_view text, std::size_t from, std::string_view needle) {
#ifdef ORVANE_SCAN_SSE2
  if (from > text.size() || needle.size() > text.size() - from) return npos;
  if (needle.empty()) return from;
  const std::string_view rest = needle.substr(1);
  return find_by_byte_pair(text, from, needle, true,
                           [rest](const char* p) { return equals_any_case_at(p + 1, rest); });
#else
  return portable::find_any_case(text, from, needle);
#endif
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
