// The searches under every scanner (vectorised, sixteen bytes at a time, and the portable ones
// driven by memchr/memmem) against the plainest search there is, at every start position and
// alignment the input picks.
// Input: one byte for the start, one for the needle's length, the needle, then the text.
// fuzz-max-len: 512
#include <string>

#include "fuzz_check.h"
#include "tally/text_search.h"

namespace {

bool same_any_case(char a, char b) {
  const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
  return lower(a) == lower(b);
}

std::size_t plain_find(std::string_view text, std::size_t from, std::string_view needle,
                       bool any_case) {
  for (std::size_t p = from; p + needle.size() <= text.size(); ++p) {
    std::size_t k = 0;
    while (k < needle.size() &&
           (any_case ? same_any_case(text[p + k], needle[k]) : text[p + k] == needle[k]))
      ++k;
    if (k == needle.size()) return p;
  }
  return orvane::scan::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace scan = orvane::scan;
  std::string_view input = orvane::fuzz::as_text(data, size);
  const std::size_t from_byte = orvane::fuzz::take_byte(input);
  const std::size_t needle_size = 1 + orvane::fuzz::take_byte(input) % 12;
  if (input.size() < needle_size) return 0;
  std::string needle(input.substr(0, needle_size));
  const std::string_view text = input.substr(needle_size);
  const std::size_t from = from_byte % (text.size() + 2);  // also just past the end

  FUZZ_CHECK(scan::find_exact(text, from, needle) == plain_find(text, from, needle, false));
  FUZZ_CHECK(scan::portable::find_exact(text, from, needle) ==
             plain_find(text, from, needle, false));
  FUZZ_CHECK(scan::find_char(text, from, needle[0]) ==
             plain_find(text, from, needle.substr(0, 1), false));
  // Searches in any case take needles that start with a character other than a letter.
  if ((needle[0] | 0x20) >= 'a' && (needle[0] | 0x20) <= 'z') needle[0] = '<';
  const std::size_t any_case = plain_find(text, from, needle, true);
  FUZZ_CHECK(scan::find_any_case(text, from, needle) == any_case);
  FUZZ_CHECK(scan::portable::find_any_case(text, from, needle) == any_case);
  FUZZ_CHECK(scan::all_digits(text) ==
             (!text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos));
  return 0;
}
