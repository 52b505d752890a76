#include "sync/watermark_key.h"

#include <cstdint>
#include <optional>

namespace orvane {
namespace {

constexpr std::string_view kEscapedMarker = "%";

// Marks a byte that is not part of valid UTF-8; such bytes would make config.ini unreadable.
constexpr char32_t kInvalidByte = 0xFFFFFFFF;

// The code point at text[i] and the bytes it takes; a malformed sequence yields kInvalidByte
// for its first byte alone.
char32_t code_point_at(std::string_view text, std::size_t i, std::size_t& len) {
  const auto b0 = static_cast<unsigned char>(text[i]);
  len = 1;
  if (b0 < 0x80) return b0;
  const std::size_t extra = b0 >= 0xF0 && b0 <= 0xF4 ? 3 : b0 >= 0xE0 ? 2 : b0 >= 0xC2 ? 1 : 0;
  if (extra == 0 || b0 > 0xF4 || i + extra >= text.size()) return kInvalidByte;
  char32_t cp = b0 & (0x3F >> extra);
  for (std::size_t k = 1; k <= extra; ++k) {
    const auto b = static_cast<unsigned char>(text[i + k]);
    if ((b & 0xC0) != 0x80) return kInvalidByte;
    cp = (cp << 6) | (b & 0x3F);
  }
  const char32_t smallest[] = {0, 0x80, 0x800, 0x10000};
  if (cp < smallest[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return kInvalidByte;
  len = extra + 1;
  return cp;
}

bool is_line_break(char32_t cp) {
  return cp == 0x85 || cp == 0x2028 || cp == 0x2029;
}

bool is_control(char32_t cp) {
  return cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp < 0xA0);
}

// Blanks that a reader may drop at the ends of an option name.
bool is_blank(char32_t cp) {
  return cp == ' ' || cp == 0xA0 || cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200A) ||
         cp == 0x202F || cp == 0x205F || cp == 0x3000 || cp == 0xFEFF;
}

// Characters that end an option name, start a comment or a new line wherever they stand.
bool is_troublesome(char32_t cp) {
  return cp == '=' || cp == ':' || cp == '#' || cp == ';' || is_control(cp) || is_line_break(cp) ||
         cp == kInvalidByte;
}

struct Char {
  char32_t cp;
  std::size_t begin, len;
};

template <class Fn>
void for_each_char(std::string_view text, Fn&& fn) {
  for (std::size_t i = 0; i < text.size();) {
    std::size_t len = 1;
    char32_t cp = code_point_at(text, i, len);
    fn(Char{cp, i, len});
    i += len;
  }
}

// What the escaped form encodes, so that it reads back as written and decodes without doubt.
bool needs_escape(const Char& c, std::size_t size) {
  bool at_edge = c.begin == 0 || c.begin + c.len == size;
  return is_troublesome(c.cp) || c.cp == '%' || (at_edge && is_blank(c.cp));
}

// What an INI option name cannot carry as it is: "=" and ":" end the name, blanks at its end are
// dropped by the reader, "#" or ";" after a blank open a comment, control characters and line
// breaks end the line, and bytes that are not UTF-8 make the file unreadable. A leading "%" is
// reserved for the escaped form.
bool breaks_plain_key(const Char& c, std::string_view name, char32_t previous) {
  const bool at_end = c.begin + c.len == name.size();
  const bool after_blank = c.begin > 0 && (previous == ' ' || is_blank(previous));
  return c.cp == '=' || c.cp == ':' || is_control(c.cp) || is_line_break(c.cp) ||
         c.cp == kInvalidByte || (at_end && is_blank(c.cp)) ||
         ((c.cp == '#' || c.cp == ';') && after_blank) || (c.cp == '%' && c.begin == 0);
}

// The rule of earlier builds, which also escaped every "#" and ";" and blanks at the start.
bool was_plain_in_earlier_builds(std::string_view company_name) {
  bool plain = true;
  const std::size_t size = company_name.size();
  for_each_char(company_name, [&](const Char& c) {
    if (c.cp == '%' ? c.begin == 0 : needs_escape(c, size)) plain = false;
  });
  return plain;
}

void append_percent_encoded(std::string& out, std::string_view bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (char ch : bytes) {
    const auto b = static_cast<unsigned char>(ch);
    out.push_back('%');
    out.push_back(kHex[b >> 4]);
    out.push_back(kHex[b & 0x0F]);
  }
}

}  // namespace

bool watermark_name_is_plain(std::string_view company_name) {
  bool plain = true;
  char32_t previous = 0;
  for_each_char(company_name, [&](const Char& c) {
    if (breaks_plain_key(c, company_name, previous)) plain = false;
    previous = c.cp;
  });
  return plain;
}

namespace {

std::string escaped_name(std::string_view company_name) {
  std::string part(kEscapedMarker);
  const std::size_t size = company_name.size();
  for_each_char(company_name, [&](const Char& c) {
    std::string_view bytes = company_name.substr(c.begin, c.len);
    if (needs_escape(c, size))
      append_percent_encoded(part, bytes);
    else
      part += bytes;
  });
  return part;
}

// "" for the unnamed company, else "__" and the name, plain or escaped.
std::string company_key_part(std::string_view company_name) {
  if (company_name.empty()) return "";
  if (watermark_name_is_plain(company_name)) return "__" + std::string(company_name);
  return "__" + escaped_name(company_name);
}

std::optional<std::string> earlier_key(std::string_view base, std::string_view company_name) {
  if (company_name.empty() || !watermark_name_is_plain(company_name) ||
      was_plain_in_earlier_builds(company_name))
    return std::nullopt;
  return std::string(base) + "__" + escaped_name(company_name);
}

}  // namespace

std::string watermark_key(std::string_view company_name) {
  return std::string(WATERMARK_KEY_BASE) + company_key_part(company_name);
}

std::string resend_hold_key(std::string_view company_name) {
  return company_state_key(RESEND_HOLD_KEY_BASE, company_name);
}

std::string company_state_key(std::string_view base, std::string_view company_name) {
  return std::string(base) + company_key_part(company_name);
}

std::optional<std::string> earlier_watermark_key(std::string_view company_name) {
  return earlier_key(WATERMARK_KEY_BASE, company_name);
}

std::optional<std::string> earlier_resend_hold_key(std::string_view company_name) {
  return earlier_key(RESEND_HOLD_KEY_BASE, company_name);
}

}  // namespace orvane
