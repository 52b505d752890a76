/*
 * Converts UTF-8 reply text to the encoding asked for, and counts the size of the result without
 * building it. Both ways decode one code point at a time with next_code_point and then write or
 * count its bytes. encode_reply_piece and encoded_piece_size have to agree to the byte, since a
 * streamed reply is announced with the counted size before its pieces are converted.
 */
#include "reply_encoding.h"

#include <array>

namespace orvane::sim {
namespace {

// Code points of the bytes 0x80-0x9F; 0 marks the five bytes Windows-1252 leaves unassigned.
constexpr std::array<char32_t, 32> HIGH_CONTROL_RANGE = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

constexpr std::string_view UTF16_BOM = "\xFF\xFE";

constexpr std::pair<ReplyEncoding, std::string_view> ENCODING_NAMES[] = {
    {ReplyEncoding::utf8, "utf-8"},
    {ReplyEncoding::windows1252, "windows-1252"},
    {ReplyEncoding::utf16, "utf-16"},
    {ReplyEncoding::utf16_nobom, "utf-16-nobom"},
};

// ASCII and U+00A0 to U+00FF keep their value. The table covers the bytes between them, so U+2019
// at index 18 becomes 0x92. Anything else, U+0080 to U+009F included, becomes a question mark.
char windows1252_byte(char32_t cp) {
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<char>(cp);
  for (std::size_t i = 0; i < HIGH_CONTROL_RANGE.size(); ++i)
    if (HIGH_CONTROL_RANGE[i] != 0 && HIGH_CONTROL_RANGE[i] == cp)
      return static_cast<char>(0x80 + i);
  return '?';
}

// Our own texts are valid UTF-8; a broken sequence still advances by one byte.
char32_t next_code_point(std::string_view text, std::size_t& i) {
  const auto b0 = static_cast<unsigned char>(text[i]);
  // The first byte tells the length, and the mask below drops its marker bits: for C3 BC the
  // length is 2, 0xC3 & 0x1F is 3, and 3 shifted by 6 with 0x3C added gives U+00FC.
  std::size_t length = b0 < 0x80 ? 1 : b0 < 0xE0 ? 2 : b0 < 0xF0 ? 3 : 4;
  // A sequence that would run past the end is read as one byte, so nothing beyond the text is
  // touched.
  if (i + length > text.size()) length = 1;
  char32_t cp = length == 1 ? b0 : b0 & (0x7F >> length);
  for (std::size_t k = 1; k < length; ++k)
    cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
  i += length;
  return cp;
}

// Low byte first, whatever the machine's own byte order: 0x20AC is written as AC 20.
void append_unit(std::string& out, char32_t unit) {
  out += static_cast<char>(unit & 0xFF);
  out += static_cast<char>(unit >> 8);
}

bool with_bom(ReplyEncoding encoding, bool at_start) {
  return at_start && encoding == ReplyEncoding::utf16;
}

}  // namespace

std::optional<ReplyEncoding> reply_encoding_named(std::string_view name) {
  for (auto [encoding, text] : ENCODING_NAMES)
    if (name == text) return encoding;
  return std::nullopt;
}

std::string_view reply_encoding_name(ReplyEncoding encoding) {
  for (auto [e, text] : ENCODING_NAMES)
    if (e == encoding) return text;
  return "?";
}

std::string utf8_to_windows1252(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) out += windows1252_byte(next_code_point(utf8, i));
  return out;
}

std::string utf8_to_utf16le(std::string_view utf8) {
  std::string out;
  // Two bytes of output for each byte of input is the most there can be, reached by ASCII.
  out.reserve(utf8.size() * 2);
  for (std::size_t i = 0; i < utf8.size();) {
    const char32_t cp = next_code_point(utf8, i);
    if (cp < 0x10000) {
      append_unit(out, cp);
    } else {
      // U+1F600 less 0x10000 is 0xF600: its upper part 0x3D gives 0xD83D, its lower ten bits 0x200
      // give 0xDE00.
      append_unit(out, 0xD800 + ((cp - 0x10000) >> 10));
      append_unit(out, 0xDC00 + ((cp - 0x10000) & 0x3FF));
    }
  }
  return out;
}

std::string encode_reply_piece(std::string_view utf8, ReplyEncoding encoding, bool at_start) {
  switch (encoding) {
    case ReplyEncoding::utf8:
      return std::string(utf8);
    case ReplyEncoding::windows1252:
      return utf8_to_windows1252(utf8);
    case ReplyEncoding::utf16:
    case ReplyEncoding::utf16_nobom:
      break;
  }
  std::string out(with_bom(encoding, at_start) ? UTF16_BOM : std::string_view());
  out += utf8_to_utf16le(utf8);
  return out;
}

// For the rupee sign followed by "5", four bytes in UTF-8, this gives 2 for Windows-1252, 4 for
// UTF-16 and 6 with the byte-order mark.
std::size_t encoded_piece_size(std::string_view utf8, ReplyEncoding encoding, bool at_start) {
  if (encoding == ReplyEncoding::utf8) return utf8.size();
  std::size_t size = with_bom(encoding, at_start) ? UTF16_BOM.size() : 0;
  for (std::size_t i = 0; i < utf8.size();) {
    const char32_t cp = next_code_point(utf8, i);
    // Windows-1252 writes one byte for every character, UTF-16 two or, beyond U+FFFF, four.
    size += encoding == ReplyEncoding::windows1252 ? 1 : cp < 0x10000 ? 2 : 4;
  }
  return size;
}

}  // namespace orvane::sim
