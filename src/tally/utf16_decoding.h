#pragma once
// Tally set for Unicode answers in UTF-16, little-endian with a byte-order mark, and some
// releases leave the mark out. Such a reply is turned into UTF-8 as it arrives, so that
// everything after (the scans, the spool, the upload) sees the same text as from a Tally that
// answers in UTF-8.
#include <optional>
#include <string>
#include <string_view>

namespace orvane {

enum class Utf16Order { little_endian, big_endian };

// The byte order of a reply in UTF-16, from its first two bytes: FF FE or FE FF, or a first
// character written with a zero byte ("<" as 3C 00 or 00 3C). Nothing for any other reply.
std::optional<Utf16Order> utf16_order(std::string_view first_two_bytes);

// Turns UTF-16 into UTF-8 piece by piece: a code unit or a surrogate pair may straddle two
// pieces. A byte-order mark at the start is dropped; a surrogate without its partner and an odd
// last byte become U+FFFD.
class Utf16Decoder {
 public:
  explicit Utf16Decoder(Utf16Order order) : order_(order) {}
  void decode(std::string_view bytes, std::string& out);
  // After the last piece.
  void finish(std::string& out);

 private:
  void take_unit(char16_t unit, std::string& out);

  Utf16Order order_;
  std::optional<unsigned char> odd_byte_;
  std::optional<char16_t> high_surrogate_;
  bool at_start_ = true;
};

// A whole reply in UTF-16 as UTF-8.
std::string utf16_to_utf8(std::string_view bytes, Utf16Order order);

}  // namespace orvane
