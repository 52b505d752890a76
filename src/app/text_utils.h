#pragma once
// Small text helpers. Texts are UTF-8 std::string; lengths and cuts count code points.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvane {

bool is_valid_utf8(std::string_view bytes);
// The same check without SSE2, as processors without it run it (is_valid_utf8 skips ASCII 16
// bytes at a time where SSE2 exists).
namespace portable {
bool is_valid_utf8(std::string_view bytes);
}  // namespace portable
// Decodes UTF-8, every invalid sequence becoming U+FFFD.
std::string utf8_replace_invalid(std::string_view bytes);
// Decodes Windows-1252 to UTF-8; the five unassigned bytes become U+FFFD.
std::string windows1252_to_utf8(std::string_view bytes);
// The first n code points of a UTF-8 text (the whole text when shorter).
std::string_view utf8_prefix(std::string_view text, std::size_t n);
std::size_t utf8_length(std::string_view text);
// Length of the valid UTF-8 sequence that starts at text[i], or 0 when none starts there.
std::size_t utf8_sequence_length(std::string_view text, std::size_t i);
// The length of `text` without a character that its end cuts short (the first 1 to 3 bytes of a
// sequence whose rest is still to come); bytes that can begin no character count as whole.
std::size_t utf8_whole_prefix_length(std::string_view text);
// Appends the UTF-8 encoding of a code point.
void append_utf8(std::string& out, char32_t cp);

// White space: space, tab, CR, LF, vertical tab, form feed.
bool is_space(char c);
std::string_view trim(std::string_view text);
bool iequals_ascii(std::string_view a, std::string_view b);
std::string to_lower_ascii(std::string_view text);
// A whole decimal number as the settings write one: blanks around it allowed, one optional sign,
// then one or more ASCII digits, any number of them.
struct WholeNumberText {
  bool negative = false;
  std::string_view digits;
};
std::optional<WholeNumberText> split_whole_number(std::string_view text);
// The number of such a text, a value beyond the range of long long taken as that end of it;
// nothing when the text is not a whole number.
std::optional<long long> parse_whole_number(std::string_view text);

// 1234567 -> "1,234,567"
std::string format_thousands(std::uint64_t n);

// A time limit as messages give it, in the largest whole unit: "6 h", "30 min", "90 s", "200 ms".
std::string duration_text(std::chrono::milliseconds duration);

// The text as a log line may quote it: whole up to `chars` characters; beyond that its first
// `chars` characters and "… (N more characters)", so that a huge reply costs the log one short
// line and still says how much there was.
std::string excerpt_with_rest_counted(std::string_view text, std::size_t chars);

}  // namespace orvane
