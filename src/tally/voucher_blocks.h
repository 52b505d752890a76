#pragma once
// Voucher blocks as the portal finds them: "<VOUCHER" in upper case not followed by a word
// character, up to the first "</VOUCHER>" after it.
#include <cstddef>
#include <string_view>

#include "tally/text_search.h"

namespace orvane::scan {

inline constexpr std::string_view VOUCHER_OPEN = "<VOUCHER";
inline constexpr std::string_view VOUCHER_CLOSE = "</VOUCHER>";

// The first voucher opening at or after pos, "<VOUCHER" not followed by a word character.
inline std::size_t next_voucher_opening(std::string_view reply, std::size_t pos) {
  for (;;) {
    const std::size_t begin = find_exact(reply, pos, VOUCHER_OPEN);
    if (begin == npos) return npos;
    pos = begin + VOUCHER_OPEN.size();
    if (!word_byte_at(reply, pos)) return begin;  // not VOUCHERTYPENAME and the like
  }
}

// Calls on_block(begin, end) for each voucher block, left to right, without overlap.
template <class OnBlock>
void for_each_voucher_block(std::string_view reply, OnBlock&& on_block) {
  std::size_t pos = 0;
  for (;;) {
    const std::size_t begin = next_voucher_opening(reply, pos);
    if (begin == npos) return;
    const std::size_t close = find_exact(reply, begin + VOUCHER_OPEN.size(), VOUCHER_CLOSE);
    // Without a closing tag after this opening, none follows any later opening either.
    if (close == npos) return;
    pos = close + VOUCHER_CLOSE.size();
    on_block(begin, pos);
  }
}

}  // namespace orvane::scan
