/*
 * Checks, repairs, cuts and converts text held as bytes, and formats numbers and durations for
 * messages. Validation alternates between a fast skip over ASCII and valid_sequence_length, which
 * judges one character at a time and also serves the repair. Both converters write through
 * append_utf8. The counting and cutting functions look only at lead and continuation bytes, so
 * they rely on the text being valid UTF-8 already. Letter case and blanks are handled for ASCII
 * alone, independent of the locale.
 */
#include "app/text_utils.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

#if defined(__SSE2__) || defined(_M_X64) || defined(_M_AMD64)
// x64 processors all have SSE2, so no check at run time is needed.
#define ORVANE_TEXT_SSE2 1
#include <emmintrin.h>
#endif

namespace orvane {
namespace {

// Length of the valid UTF-8 sequence at text[i], or 0 when it is not valid (overlong forms,
// surrogates and code points above U+10FFFF are invalid).
std::size_t valid_sequence_length(std::string_view text, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char b0 = byte(i);
  if (b0 < 0x80) return 1;
  std::size_t len;
  // These bounds apply to the second byte only, where the special cases show: E0 80 would be
  // overlong, ED A0 a surrogate, F4 90 above U+10FFFF. Later bytes need only be continuation
  // bytes.
  unsigned char lo = 0x80, hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text counts as invalid.
  if (i + len > text.size()) return 0;
  if (byte(i + 1) < lo || byte(i + 1) > hi) return 0;
  for (std::size_t k = 2; k < len; ++k)
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
  return len;
}

// Skips the run of ASCII bytes starting at i, eight at a time where possible.
std::size_t skip_ascii_by_words(std::string_view text, std::size_t i) {
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t word;
    // memcpy allows a read from any alignment. The mask tests the top bit of all eight bytes, so
    // byte order does not matter; the loop below then finds the exact byte.
    std::memcpy(&word, text.data() + i, sizeof word);
    if (word & 0x8080808080808080ULL) break;
  }
  while (i < text.size() && static_cast<unsigned char>(text[i]) < 0x80) ++i;
  return i;
}

#ifdef ORVANE_TEXT_SSE2
// Replies are mostly ASCII with a non-ASCII character every few hundred bytes: 64 bytes are
// tested at once, and the first non-ASCII byte of a block is found from its bit mask.
std::size_t skip_ascii(std::string_view text, std::size_t i) {
  const char* data = text.data();
  const auto load = [data](std::size_t at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
  };
  for (; i + 64 <= text.size(); i += 64) {
    // A top bit set in any of the 64 bytes survives the OR. The block is then left to the 16-byte
    // loop, which finds the place.
    const __m128i any =
        _mm_or_si128(_mm_or_si128(load(i), load(i + 16)), _mm_or_si128(load(i + 32), load(i + 48)));
    if (_mm_movemask_epi8(any) != 0) break;
  }
  for (; i + 16 <= text.size(); i += 16) {
    const auto high = static_cast<unsigned>(_mm_movemask_epi8(load(i)));
    // Bit k of the mask belongs to byte i + k: a mask of 0x0008 returns i + 3.
    if (high != 0) return i + static_cast<std::size_t>(std::countr_zero(high));
  }
  return skip_ascii_by_words(text, i);
}
#else
std::size_t skip_ascii(std::string_view text, std::size_t i) {
  return skip_ascii_by_words(text, i);
}
#endif

// The skip function must return the index of the first non-ASCII byte at or after i, or the text's
// size when there is none.
template <class SkipAscii>
bool is_valid_utf8_with(std::string_view bytes, SkipAscii skip) {
  std::size_t i = 0;
  while ((i = skip(bytes, i)) < bytes.size()) {
    std::size_t len = valid_sequence_length(bytes, i);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  return is_valid_utf8_with(bytes, skip_ascii);
}

namespace portable {
bool is_valid_utf8(std::string_view bytes) {
  return is_valid_utf8_with(bytes, skip_ascii_by_words);
}
}  // namespace portable

std::string utf8_replace_invalid(std::string_view bytes) {
  if (is_valid_utf8(bytes)) return std::string(bytes);
  std::string out;
  // A replacement turns one byte into three, so the extra 16 bytes cover eight of them before the
  // string has to grow.
  out.reserve(bytes.size() + 16);
  std::size_t i = 0;
  while (i < bytes.size()) {
    std::size_t len = valid_sequence_length(bytes, i);
    if (len == 0) {
      // Moves on by a single byte, so a broken sequence may yield several marks: E2 82 41 becomes
      // U+FFFD twice, then "A".
      append_utf8(out, 0xFFFD);
      ++i;
    } else {
      out.append(bytes.substr(i, len));
      i += len;
    }
  }
  return out;
}

std::string windows1252_to_utf8(std::string_view bytes) {
  // 0x80..0x9F; 0 marks the five unassigned bytes.
  static constexpr char32_t kHigh[32] = {
      0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 8);
  for (char c : bytes) {
    unsigned char b = static_cast<unsigned char>(c);
    if (b < 0x80) {
      out.push_back(c);
    } else if (b < 0xA0) {
      append_utf8(out, kHigh[b - 0x80] ? kHigh[b - 0x80] : 0xFFFD);
    } else {
      // From 0xA0 on, Windows-1252 and Unicode use the same numbers: E9 is U+00E9, written as C3
      // A9.
      append_utf8(out, b);
    }
  }
  return out;
}

// Steps over a first byte and then its continuation bytes, so the cut falls between characters. A
// text shorter than n characters is returned whole.
std::string_view utf8_prefix(std::string_view text, std::size_t n) {
  std::size_t i = 0;
  for (std::size_t count = 0; i < text.size() && count < n; ++count) {
    ++i;
    while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
  }
  return text.substr(0, i);
}

std::size_t utf8_sequence_length(std::string_view text, std::size_t i) {
  return valid_sequence_length(text, i);
}

std::size_t utf8_length(std::string_view text) {
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

// Finds where to cut a piece of text whose last character may be incomplete. For 61 E2 82, the
// byte two from the end needs three, so the answer is 1; with AC added the text is whole. Three
// continuation bytes at the end can close a complete four-byte character, so nothing is cut then.
std::size_t utf8_whole_prefix_length(std::string_view text) {
  for (std::size_t back = 1; back <= 3 && back <= text.size(); ++back) {
    const auto c = static_cast<unsigned char>(text[text.size() - back]);
    if ((c & 0xC0) == 0x80) continue;  // inside a character: its first byte is further back
    std::size_t needs = 1;
    if (c >= 0xC2 && c <= 0xDF) needs = 2;
    if (c >= 0xE0 && c <= 0xEF) needs = 3;
    if (c >= 0xF0 && c <= 0xF4) needs = 4;
    return needs > back ? text.size() - back : text.size();
  }
  return text.size();
}

// Expects a valid code point and checks nothing. U+20AC takes the three-byte branch: E2, 82, AC.
void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

std::string_view trim(std::string_view text) {
  std::size_t b = 0, e = text.size();
  while (b < e && is_space(text[b])) ++b;
  while (e > b && is_space(text[e - 1])) --e;
  return text.substr(b, e - b);
}

// The digits are a view into the caller's text, which must outlive the result. Leading zeros are
// kept; a lone sign or a blank after the sign gives nothing.
std::optional<WholeNumberText> split_whole_number(std::string_view text) {
  text = trim(text);
  WholeNumberText number;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    number.negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty() ||
      !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  number.digits = text;
  return number;
}

std::optional<long long> parse_whole_number(std::string_view text) {
  const auto number = split_whole_number(text);
  if (!number) return std::nullopt;
  constexpr long long kMax = std::numeric_limits<long long>::max();
  long long magnitude = 0;
  for (char c : number->digits) {
    const int digit = c - '0';
    // Tested before multiplying, as signed overflow is undefined. After 922337203685477580, a
    // digit 7 still fits and an 8 gives the limit. For a negative number the limit is the minimum,
    // which is also the exact value of -9223372036854775808.
    if (magnitude > (kMax - digit) / 10)
      return number->negative ? std::numeric_limits<long long>::min() : kMax;
    magnitude = magnitude * 10 + digit;
  }
  return number->negative ? -magnitude : magnitude;
}

// Bytes outside A to Z stay as they are, so UTF-8 characters are never damaged.
static char lower_ascii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

bool iequals_ascii(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return lower_ascii(x) == lower_ascii(y);
         });
}

std::string to_lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = lower_ascii(c);
  return out;
}

std::string format_thousands(std::uint64_t n) {
  std::string digits = std::to_string(n);
  std::string out;
  out.reserve(digits.size() + digits.size() / 3);
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in wherever the digits left are a multiple of three: 1234567 gets them before
    // the 2 and the 5.
    if (i > 0 && (digits.size() - i) % 3 == 0) out.push_back(',');
    out.push_back(digits[i]);
  }
  return out;
}

std::string duration_text(std::chrono::milliseconds duration) {
  using namespace std::chrono;
  const long long ms = duration.count();
  // Uses the largest unit that divides the duration exactly: 5400000 ms is "90 min" and 1500 ms
  // stays "1500 ms". Zero is kept out of hours and minutes and becomes "0 s".
  if (ms != 0 && ms % duration_cast<milliseconds>(hours(1)).count() == 0)
    return std::to_string(duration_cast<hours>(duration).count()) + " h";
  if (ms != 0 && ms % duration_cast<milliseconds>(minutes(1)).count() == 0)
    return std::to_string(duration_cast<minutes>(duration).count()) + " min";
  if (ms % 1000 == 0) return std::to_string(ms / 1000) + " s";
  return std::to_string(ms) + " ms";
}

std::string excerpt_with_rest_counted(std::string_view text, std::size_t chars) {
  const std::string_view shown = utf8_prefix(text, chars);
  if (shown.size() == text.size()) return std::string(text);
  // The cut is at a character boundary, so the rest can be counted on its own.
  return std::string(shown) + "… (" + format_thousands(utf8_length(text.substr(shown.size()))) +
         " more characters)";
}

}  // namespace orvane
