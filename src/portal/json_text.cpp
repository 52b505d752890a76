#include "portal/json_text.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

namespace orvane {
namespace {

// For each byte: 0 when it is written as is, else the letter after the backslash ('u' for the
// six-byte \u00xx form).
constexpr std::array<char, 256> make_escape_table() {
  std::array<char, 256> table{};
  for (int c = 0; c < 0x20; ++c) table[c] = 'u';
  table['\b'] = 'b';
  table['\f'] = 'f';
  table['\n'] = 'n';
  table['\r'] = 'r';
  table['\t'] = 't';
  table['"'] = '"';
  table['\\'] = '\\';
  return table;
}
constexpr std::array<char, 256> kEscape = make_escape_table();
constexpr char kHexDigits[] = "0123456789abcdef";

// The word scan reads the first byte of the text as the lowest byte of the word.
static_assert(std::endian::native == std::endian::little);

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

// Writes the escape of byte c at p; returns the position after it.
char* write_escape(char* p, unsigned char c) {
  const char letter = kEscape[c];
  *p++ = '\\';
  *p++ = letter;
  if (letter == 'u') {
    *p++ = '0';
    *p++ = '0';
    *p++ = kHexDigits[c >> 4];
    *p++ = kHexDigits[c & 0xF];
  }
  return p;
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

void append_json_string(std::string& out, std::string_view text) {
  // Plain bytes are copied eight at a time straight into a buffer sized for the common case;
  // only an escape can make the text longer, so room is checked there alone.
  const std::size_t start = out.size();
  out.resize(start + text.size() + text.size() / 32 + 16);
  char* base = out.data();
  char* p = base + start + 1;
  base[start] = '"';
  const char* src = text.data();
  const std::size_t n = text.size();
  std::size_t i = 0;
  // Room for the rest of the text, one escape and the closing quote.
  const auto make_room = [&] {
    const std::size_t used = static_cast<std::size_t>(p - base);
    if (out.size() - used < (n - i) + 8) {
      out.resize(out.size() + (n - i) / 8 + 64);
      base = out.data();
      p = base + used;
    }
  };
  while (i + 8 <= n) {
    std::uint64_t word;
    std::memcpy(&word, src + i, 8);
    // Copied whole at once; an escape found in it overwrites from its own position on.
    std::memcpy(p, src + i, 8);
    const std::uint64_t mask = escape_mask(word);
    if (mask == 0) {
      p += 8;
      i += 8;
      continue;
    }
    const auto first = static_cast<std::size_t>(std::countr_zero(mask) / 8);
    p += first;
    i += first;
    make_room();
    p = write_escape(p, static_cast<unsigned char>(src[i]));
    ++i;
  }
  for (; i < n; ++i) {
    const auto c = static_cast<unsigned char>(src[i]);
    if (kEscape[c] == 0) {
      *p++ = static_cast<char>(c);
      continue;
    }
    make_room();
    p = write_escape(p, c);
  }
  *p++ = '"';
  out.resize(static_cast<std::size_t>(p - base));
}

void append_json_string_ascii(std::string& out, std::string_view text) {
  out.push_back('"');
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      if (kEscape[c] != 0) {
        char buf[6];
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
