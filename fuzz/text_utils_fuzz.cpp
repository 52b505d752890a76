// The UTF-8 helpers on arbitrary bytes, against a plain decoder written from the definition of
// UTF-8 (lead byte, continuation bytes, then the code point's range), and the other text helpers
// against their stated results.
// fuzz-max-len: 1024
#include <optional>
#include <string>

#include "app/text_utils.h"
#include "fuzz_check.h"

namespace {

// The length is how far a caller moves on to reach the next character.
struct Decoded {
  char32_t code_point;
  std::size_t length;
};

// The code point at text[i], or nothing when the bytes there are not its shortest encoding,
// encode a surrogate, or lie above U+10FFFF.
std::optional<Decoded> decode_at(std::string_view text, std::size_t i) {
  // Read without a bounds test, so i must lie inside the text.
  const auto b0 = static_cast<unsigned char>(text[i]);
  std::size_t length;
  char32_t cp;
  if (b0 < 0x80) return Decoded{b0, 1};
  if ((b0 & 0xE0) == 0xC0) {
    length = 2, cp = b0 & 0x1F;
  } else if ((b0 & 0xF0) == 0xE0) {
    length = 3, cp = b0 & 0x0F;
  } else if ((b0 & 0xF8) == 0xF0) {
    length = 4, cp = b0 & 0x07;
  } else {
    // A continuation byte (0x80 to 0xBF) or a byte from 0xF8 up cannot start a character.
    return std::nullopt;
  }
  // Refuses a character cut off by the end of the text, and keeps the loop below within bounds.
  if (i + length > text.size()) return std::nullopt;
  for (std::size_t k = 1; k < length; ++k) {
    const auto b = static_cast<unsigned char>(text[i + k]);
    if ((b & 0xC0) != 0x80) return std::nullopt;
    // Each continuation byte adds six bits: 0xC3 0xA9 starts as 3 and becomes (3 << 6) | 0x29 =
    // 0xE9.
    cp = (cp << 6) | (b & 0x3F);
  }
  // Indexed by length. 0xC0 0x80 decodes to 0, below the 0x80 that two bytes need, and is refused.
  static constexpr char32_t kShortestFrom[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kShortestFrom[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
    return std::nullopt;
  return Decoded{cp, length};
}

bool reference_valid(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto decoded = decode_at(text, i);
    if (!decoded) return false;
    i += decoded->length;
  }
  return true;
}

// Uses each decoded result without testing it, so the text must have passed reference_valid first.
std::size_t reference_length(std::string_view valid_text) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < valid_text.size(); ++count) i += decode_at(valid_text, i)->length;
  return count;
}

void check_utf8_helpers(std::string_view bytes, std::size_t cut) {
  const bool valid = orvane::is_valid_utf8(bytes);
  FUZZ_CHECK(valid == reference_valid(bytes));

  const std::string replaced = orvane::utf8_replace_invalid(bytes);
  FUZZ_CHECK(reference_valid(replaced));
  if (valid) FUZZ_CHECK(replaced == bytes);
  // Leaves room for one U+FFFD, three bytes in UTF-8, for each input byte.
  FUZZ_CHECK(replaced.size() <= 3 * bytes.size());

  const std::string from_1252 = orvane::windows1252_to_utf8(bytes);
  FUZZ_CHECK(reference_valid(from_1252));
  FUZZ_CHECK(reference_length(from_1252) == bytes.size());

  // The length and prefix checks need valid text, so invalid input is represented by its repaired
  // form.
  const std::string_view text = valid ? bytes : std::string_view(replaced);
  const std::size_t length = orvane::utf8_length(text);
  FUZZ_CHECK(length == reference_length(text));
  const std::string_view prefix = orvane::utf8_prefix(text, cut);
  FUZZ_CHECK(text.starts_with(prefix));
  FUZZ_CHECK(reference_valid(prefix));
  // The cut counts characters, not bytes: on five characters, a cut of 3 keeps three and a cut of
  // 10 keeps all five.
  FUZZ_CHECK(orvane::utf8_length(prefix) == std::min(cut, length));
}

void check_code_points(std::string_view bytes) {
  for (std::size_t i = 0; i + 3 <= bytes.size(); i += 3) {
    // Three bytes make a 24-bit number, and the remainder brings it into 0 to 0x10FFFF: 0x11 0x00
    // 0x41 gives 0x41. One or two bytes left at the end are not used.
    const char32_t cp = (static_cast<char32_t>(static_cast<unsigned char>(bytes[i])) << 16 |
                         static_cast<char32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8 |
                         static_cast<unsigned char>(bytes[i + 2])) %
                        0x110000;
    // Surrogates have no valid UTF-8 form, and decode_at would refuse them.
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    std::string encoded;
    orvane::append_utf8(encoded, cp);
    const auto decoded = decode_at(encoded, 0);
    FUZZ_CHECK(decoded && decoded->code_point == cp && decoded->length == encoded.size());
  }
}

void check_plain_text_helpers(std::string_view bytes) {
  const std::string_view trimmed = orvane::trim(bytes);
  // Trimming may only cut at the ends, so the result must occur in the input as one piece; an
  // empty result is found at 0.
  FUZZ_CHECK(bytes.find(trimmed) != std::string_view::npos);
  FUZZ_CHECK(trimmed.empty() ||
             (!orvane::is_space(trimmed.front()) && !orvane::is_space(trimmed.back())));
  const std::string lower = orvane::to_lower_ascii(bytes);
  FUZZ_CHECK(orvane::iequals_ascii(lower, bytes));
  FUZZ_CHECK(lower.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ") == std::string::npos);

  std::uint64_t n = 0;
  for (std::size_t i = 0; i < std::min<std::size_t>(8, bytes.size()); ++i)
    n = (n << 8) | static_cast<unsigned char>(bytes[i]);
  std::string digits = orvane::format_thousands(n);
  // Works from the right, so an erased comma never shifts the part still to be read. In
  // "1,234,567" i = 9 removes the comma at 5, i = 5 the one at 1, and i = 1 ends the loop.
  for (std::size_t i = digits.size(); i >= 4; i -= 4) {
    FUZZ_CHECK(digits[i - 4] == ',');
    digits.erase(i - 4, 1);
  }
  FUZZ_CHECK(digits == std::to_string(n));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input = orvane::fuzz::as_text(data, size);
  // Taken off first, so the checks share the remaining bytes; only the UTF-8 helpers use the cut.
  const std::size_t cut = orvane::fuzz::take_byte(input);
  check_utf8_helpers(input, cut);
  check_code_points(input);
  check_plain_text_helpers(input);
  return 0;
}
