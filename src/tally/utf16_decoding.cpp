/*
 * Recognises UTF-16 from a reply's first two bytes and converts it to UTF-8 piece by piece. Each
 * piece is paired into code units; plain ASCII is appended at once, and the rest goes through
 * take_unit, which joins surrogates. What a piece leaves incomplete waits in the decoder for the
 * next, so pieces must come in order, with finish last.
 */
#include "tally/utf16_decoding.h"

#include "app/text_utils.h"

namespace orvane {
namespace {

constexpr char32_t kReplacement = 0xFFFD;
constexpr char16_t kByteOrderMark = 0xFEFF;

bool is_high_surrogate(char16_t unit) {
  return unit >= 0xD800 && unit <= 0xDBFF;
}

bool is_low_surrogate(char16_t unit) {
  return unit >= 0xDC00 && unit <= 0xDFFF;
}

}  // namespace

std::optional<Utf16Order> utf16_order(std::string_view first_two_bytes) {
  if (first_two_bytes.size() < 2) return std::nullopt;
  const auto b0 = static_cast<unsigned char>(first_two_bytes[0]);
  const auto b1 = static_cast<unsigned char>(first_two_bytes[1]);
  if (b0 == 0xFF && b1 == 0xFE) return Utf16Order::little_endian;
  if (b0 == 0xFE && b1 == 0xFF) return Utf16Order::big_endian;
  // No text of Tally's in UTF-8 or Windows-1252 holds a zero byte; in UTF-16 every ASCII
  // character does.
  if (b0 != 0 && b1 == 0) return Utf16Order::little_endian;
  if (b0 == 0 && b1 != 0) return Utf16Order::big_endian;
  return std::nullopt;
}

void Utf16Decoder::take_unit(char16_t unit, std::string& out) {
  // Only the very first unit can be dropped as a mark; a later U+FEFF is kept as text.
  if (at_start_) {
    at_start_ = false;
    if (unit == kByteOrderMark) return;
  }
  if (high_surrogate_) {
    const char16_t high = *high_surrogate_;
    high_surrogate_.reset();
    if (is_low_surrogate(unit)) {
      // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      append_utf8(out, 0x10000 + ((char32_t(high) - 0xD800) << 10) + (char32_t(unit) - 0xDC00));
      return;
    }
    // The unit that broke the pair is still handled below: it may itself open the next pair.
    append_utf8(out, kReplacement);
  }
  if (is_high_surrogate(unit)) {
    high_surrogate_ = unit;
  } else if (is_low_surrogate(unit)) {
    append_utf8(out, kReplacement);
  } else {
    append_utf8(out, unit);
  }
}

void Utf16Decoder::decode(std::string_view bytes, std::string& out) {
  // A code unit needs at most three bytes in UTF-8, and a surrogate pair four for its two units.
  out.reserve(out.size() + bytes.size() / 2 * 3);
  std::size_t i = 0;
  const auto unit_of = [this](unsigned char first, unsigned char second) {
    return order_ == Utf16Order::little_endian ? char16_t(first | (second << 8))
                                               : char16_t((first << 8) | second);
  };
  // An empty piece must leave the held byte waiting.
  if (odd_byte_ && !bytes.empty()) {
    take_unit(unit_of(*odd_byte_, static_cast<unsigned char>(bytes[0])), out);
    odd_byte_.reset();
    i = 1;
  }
  for (; i + 1 < bytes.size(); i += 2) {
    const auto first = static_cast<unsigned char>(bytes[i]);
    const auto second = static_cast<unsigned char>(bytes[i + 1]);
    const char16_t unit = unit_of(first, second);
    // Most of a reply is ASCII: written directly.
    if (unit < 0x80 && !high_surrogate_ && !at_start_)
      out += static_cast<char>(unit);
    else
      take_unit(unit, out);
  }
  if (i < bytes.size()) odd_byte_ = static_cast<unsigned char>(bytes[i]);
}

void Utf16Decoder::finish(std::string& out) {
  // One U+FFFD covers both leftovers when a high surrogate and an odd byte are pending together.
  if (high_surrogate_ || odd_byte_) append_utf8(out, kReplacement);
  high_surrogate_.reset();
  odd_byte_.reset();
}

std::string utf16_to_utf8(std::string_view bytes, Utf16Order order) {
  std::string text;
  Utf16Decoder decoder(order);
  decoder.decode(bytes, text);
  decoder.finish(text);
  return text;
}

}  // namespace orvane
