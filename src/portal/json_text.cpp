#include "portal/json_text.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64) || defined(_M_AMD64)
#define ORVANE_JSON_SSE2 1
#include <emmintrin.h>
#endif

namespace orvane {
namespace {

// Escapes are stored as whole little-endian words and found by the lowest set bit of a mask
// whose bit 0 stands for the first byte.
static_assert(std::endian::native == std::endian::little);

constexpr char kHexDigits[] = "0123456789abcdef";

// For each byte: 0 when it is written as is, else its escape as a word: the characters in the
// low bytes, their number (2 or 6) in the top byte.
constexpr std::array<std::uint64_t, 256> make_escape_words() {
  std::array<std::uint64_t, 256> words{};
  const auto named = [](char letter) {
    return std::uint64_t{'\\'} | std::uint64_t{static_cast<unsigned char>(letter)} << 8 |
           std::uint64_t{2} << 56;
  };
  for (unsigned c = 0; c < 0x20; ++c) {
    const char text[6] = {'\\', 'u', '0', '0', kHexDigits[c >> 4], kHexDigits[c & 0xF]};
    std::uint64_t word = std::uint64_t{6} << 56;
    for (int k = 0; k < 6; ++k)
      word |= std::uint64_t{static_cast<unsigned char>(text[k])} << (8 * k);
    words[c] = word;
  }
  words['\b'] = named('b');
  words['\f'] = named('f');
  words['\n'] = named('n');
  words['\r'] = named('r');
  words['\t'] = named('t');
  words['"'] = named('"');
  words['\\'] = named('\\');
  return words;
}
constexpr std::array<std::uint64_t, 256> kEscapeWords = make_escape_words();

// Writes the escape of byte c at p, storing eight bytes (the room must be there); returns the
// position after the escape.
char* write_escape(char* p, unsigned char c) {
  const std::uint64_t word = kEscapeWords[c];
  std::memcpy(p, &word, sizeof word);
  return p + (word >> 56);
}

// Escaped text goes through a small buffer that stays in the cache and reaches the output in
// appends of a few kilobytes: the output grows without being zero-filled first, and room is
// checked once per block of input rather than once per escape. Larger appends measured slower
// (the C library copies them by another method).
constexpr std::size_t kStageSize = 2 * 1024;

template <class EscapeBlocks>
void escape_staged(std::string& out, std::string_view text, EscapeBlocks escape_blocks) {
  // Typical replies grow by a few percent (line breaks become two-character escapes); reserved
  // room that stays unused is never touched, so it costs no memory.
  if (out.capacity() - out.size() < text.size() + 16)
    out.reserve(out.size() + text.size() + text.size() / 8 + 16);
  char stage[kStageSize];
  char* p = stage;
  const auto room_for = [&](std::size_t bytes) -> char* {
    if (static_cast<std::size_t>(stage + kStageSize - p) < bytes) {
      out.append(stage, static_cast<std::size_t>(p - stage));
      p = stage;
    }
    return p;
  };
  escape_blocks(text, p, room_for);
  out.append(stage, static_cast<std::size_t>(p - stage));
}

#ifdef ORVANE_JSON_SSE2
// One bit per byte of the block that needs an escape: below 0x20, a quote or a backslash.
unsigned escape_bits(__m128i block) {
  const __m128i below_space = _mm_cmpeq_epi8(_mm_min_epu8(block, _mm_set1_epi8(0x1F)), block);
  const __m128i quote = _mm_cmpeq_epi8(block, _mm_set1_epi8('"'));
  const __m128i backslash = _mm_cmpeq_epi8(block, _mm_set1_epi8('\\'));
  return static_cast<unsigned>(
      _mm_movemask_epi8(_mm_or_si128(below_space, _mm_or_si128(quote, backslash))));
}

__m128i load16(const char* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
void store16(char* p, __m128i v) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

// Escapes are looked for 64 bytes at a time: a window of text holds a few of them, and the
// loop over a window's escapes is left (and mispredicted) once per window.
constexpr std::size_t kWindow = 64;
// Most room one window can take: 64 six-character escapes, and the stores that reach past what
// they keep.
constexpr std::size_t kWindowRoom = kWindow * 6 + kWindow + 8;

std::uint64_t window_escape_bits(const char* src) {
  std::uint64_t bits = 0;
  for (int k = 0; k < 4; ++k) bits |= std::uint64_t{escape_bits(load16(src + 16 * k))} << (16 * k);
  return bits;
}

void copy_window(char* p, const char* src) {
  for (int k = 0; k < 4; ++k) store16(p + 16 * k, load16(src + 16 * k));
}

// Escapes the first `valid` (at most 64) bytes at src to p and returns the position after them.
// The plain runs between escapes are copied a whole window at a time, so up to 128 bytes are
// read from src and up to kWindowRoom written at p.
char* escape_window(const char* src, unsigned valid, char* p) {
  std::uint64_t mask = window_escape_bits(src);
  if (valid < kWindow) mask &= (std::uint64_t{1} << valid) - 1;
  unsigned done = 0;
  for (; mask != 0; mask &= mask - 1) {
    const auto k = static_cast<unsigned>(std::countr_zero(mask));
    copy_window(p, src + done);
    p = write_escape(p + (k - done), static_cast<unsigned char>(src[k]));
    done = k + 1;
  }
  copy_window(p, src + done);
  return p + (valid - done);
}

template <class RoomFor>
void escape_windows_sse2(std::string_view text, char*& p, RoomFor room_for) {
  const char* src = text.data();
  const std::size_t n = text.size();
  std::size_t i = 0;
  for (; i + 2 * kWindow <= n; i += kWindow)
    p = escape_window(src + i, kWindow, room_for(kWindowRoom));
  // The last bytes are escaped from a padded copy, so that no read passes the end of the text.
  char tail[3 * kWindow] = {};
  const std::size_t rest = n - i;
  std::memcpy(tail, src + i, rest);
  for (std::size_t j = 0; j < rest; j += kWindow)
    p = escape_window(tail + j, static_cast<unsigned>(rest - j < kWindow ? rest - j : kWindow),
                      room_for(kWindowRoom));
}
#endif

constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;

constexpr std::uint64_t has_zero_byte(std::uint64_t w) {
  return (w - kOnes) & ~w & kHighBits;
}

// One high bit per byte that needs an escape (below 0x20, a quote or a backslash). Bits above
// the lowest one may be false alarms (borrows), but the lowest one is always exact.
constexpr std::uint64_t escape_mask(std::uint64_t w) {
  const std::uint64_t below_space = (w - kOnes * 0x20) & ~w & kHighBits;
  return below_space | has_zero_byte(w ^ (kOnes * '"')) | has_zero_byte(w ^ (kOnes * '\\'));
}

// Eight bytes at a time: a word without escapes is copied whole, else the bytes before its first
// escape and the escape, and the scan goes on after it.
template <class RoomFor>
void escape_words(std::string_view text, char*& p, RoomFor room_for) {
  constexpr std::size_t kWordRoom = 8 + 8;
  const char* src = text.data();
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i + 8 <= n) {
    std::uint64_t word;
    std::memcpy(&word, src + i, 8);
    std::memcpy(p = room_for(kWordRoom), &word, 8);
    const std::uint64_t mask = escape_mask(word);
    if (mask == 0) {
      p += 8;
      i += 8;
      continue;
    }
    const auto first = static_cast<std::size_t>(std::countr_zero(mask) / 8);
    p = write_escape(p + first, static_cast<unsigned char>(src[i + first]));
    i += first + 1;
  }
  for (; i < n; ++i) {
    const auto c = static_cast<unsigned char>(src[i]);
    p = room_for(8);
    if (kEscapeWords[c] == 0)
      *p++ = static_cast<char>(c);
    else
      p = write_escape(p, c);
  }
}

void append_unicode_escape(std::string& out, unsigned unit) {
  char buf[6] = {'\\',
                 'u',
                 kHexDigits[(unit >> 12) & 0xF],
                 kHexDigits[(unit >> 8) & 0xF],
                 kHexDigits[(unit >> 4) & 0xF],
                 kHexDigits[unit & 0xF]};
  out.append(buf, sizeof buf);
}

// Decodes the UTF-8 sequence at text[i]; returns its length, or 0 when it is not valid UTF-8.
std::size_t decode_utf8(std::string_view text, std::size_t i, char32_t& cp) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char b0 = byte(i);
  std::size_t len;
  char32_t min;
  if (b0 >= 0xC0 && b0 < 0xE0) {
    len = 2, cp = b0 & 0x1F, min = 0x80;
  } else if (b0 >= 0xE0 && b0 < 0xF0) {
    len = 3, cp = b0 & 0x0F, min = 0x800;
  } else if (b0 >= 0xF0 && b0 < 0xF5) {
    len = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  if (i + len > text.size()) return 0;
  for (std::size_t k = 1; k < len; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (byte(i + k) & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000)) return 0;
  return len;
}

}  // namespace

namespace portable {
void append_json_escaped(std::string& out, std::string_view text) {
  escape_staged(out, text,
                [](std::string_view t, char*& p, auto room_for) { escape_words(t, p, room_for); });
}
}  // namespace portable

void append_json_escaped(std::string& out, std::string_view text) {
#ifdef ORVANE_JSON_SSE2
  escape_staged(out, text, [](std::string_view t, char*& p, auto room_for) {
    escape_windows_sse2(t, p, room_for);
  });
#else
  portable::append_json_escaped(out, text);
#endif
}

void append_json_string(std::string& out, std::string_view text) {
  out.push_back('"');
  append_json_escaped(out, text);
  out.push_back('"');
}

void append_json_string_ascii(std::string& out, std::string_view text) {
  out.push_back('"');
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      if (kEscapeWords[c] != 0) {
        char buf[8];
        out.append(buf, static_cast<std::size_t>(write_escape(buf, c) - buf));
      } else if (c == 0x7F) {
        append_unicode_escape(out, c);
      } else {
        out.push_back(static_cast<char>(c));
      }
      ++i;
      continue;
    }
    char32_t cp = 0;
    std::size_t len = decode_utf8(text, i, cp);
    if (len == 0) {
      cp = 0xFFFD;
      len = 1;
    }
    if (cp > 0xFFFF) {
      const char32_t v = cp - 0x10000;
      append_unicode_escape(out, 0xD800 + (v >> 10));
      append_unicode_escape(out, 0xDC00 + (v & 0x3FF));
    } else {
      append_unicode_escape(out, cp);
    }
    i += len;
  }
  out.push_back('"');
}

}  // namespace orvane
