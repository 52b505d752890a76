// A piece is cut before the lead byte of a character it ends inside. A lead byte is never part
// of a valid character before it, so both sides can be checked on their own.
#include "app/utf8_stream_check.h"

#include <algorithm>

#include "app/text_utils.h"

namespace orvane {
namespace {

bool is_continuation(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// The bytes a character with this lead byte takes; 1 for a byte that leads none.
std::size_t lead_length(char c) {
  const auto b = static_cast<unsigned char>(c);
  if (b >= 0xF0) return 4;
  if (b >= 0xE0) return 3;
  if (b >= 0xC0) return 2;
  return 1;
}

// Where the character the text ends inside begins, or the text's size.
std::size_t unfinished_tail(std::string_view text) {
  const std::size_t lowest = text.size() - std::min<std::size_t>(text.size(), 3);
  for (std::size_t i = text.size(); i > lowest; --i) {
    if (is_continuation(text[i - 1])) continue;
    return lead_length(text[i - 1]) > text.size() - (i - 1) ? i - 1 : text.size();
  }
  return text.size();
}

}  // namespace

void Utf8StreamCheck::feed(std::string_view bytes) {
  if (!valid_) return;
  if (!pending_.empty()) {
    const std::size_t want = lead_length(pending_.front());
    std::size_t taken = 0;
    while (pending_.size() < want && taken < bytes.size() && is_continuation(bytes[taken]))
      pending_.push_back(bytes[taken++]);
    bytes.remove_prefix(taken);
    if (pending_.size() < want && bytes.empty()) return;  // the character goes on
    valid_ = is_valid_utf8(pending_);
    pending_.clear();
    if (!valid_) return;
  }
  const std::size_t cut = unfinished_tail(bytes);
  valid_ = is_valid_utf8(bytes.substr(0, cut));
  pending_.assign(bytes.substr(cut));
}

}  // namespace orvane
