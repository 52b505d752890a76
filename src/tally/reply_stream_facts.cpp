/*
 * Keeps a bounded record of a reply that arrives in pieces: its two ends and the text of its first
 * LINEERROR. The error search moves from not_seen to open to closed and never back, so later
 * elements are ignored. A caller either passes windows to scan_line_error or reports the tags
 * itself and finishes each window with window_ended. The results are read after the last piece.
 */
#include "tally/reply_stream_facts.h"

#include <algorithm>

#include "app/text_utils.h"
#include "tally/reply_check.h"
#include "tally/text_search.h"

namespace orvane {
namespace {

// 200 characters of at most 4 bytes, and more: the message of an unclosed LINEERROR.
constexpr std::size_t kHeadBytes = std::max<std::size_t>(REPLY_END_BYTES, 1024);
// Error text past this size is dropped, but the search for the closing tag goes on.
constexpr std::size_t kMaxLineError = std::size_t{64} << 10;
constexpr std::string_view kLineErrorOpen = "<LINEERROR>", kLineErrorClose = "</LINEERROR>";

}  // namespace

void ReplyStreamFacts::keep_ends(std::string_view bytes) {
  if (head_.size() < kHeadBytes) head_.append(bytes.substr(0, kHeadBytes - head_.size()));
  if (bytes.size() >= REPLY_END_BYTES) {
    tail_.assign(bytes.substr(bytes.size() - REPLY_END_BYTES));
    return;
  }
  tail_.append(bytes);
  // The tail may grow to twice its needed length before it is cut, so that small pieces do not
  // each shift the string; tail() removes the surplus.
  if (tail_.size() > 2 * REPLY_END_BYTES) tail_.erase(0, tail_.size() - REPLY_END_BYTES);
}

void ReplyStreamFacts::scan_line_error(std::string_view window) {
  if (wants_line_error_open()) {
    const std::size_t open = scan::find_any_case(window, 0, kLineErrorOpen);
    if (open == scan::npos) return;
    line_error_opened(open + kLineErrorOpen.size());
  }
  // This is a second test and not an else, because a tag opened just above may close in the same
  // window.
  if (wants_line_error_close()) {
    const std::size_t close = scan::find_any_case(window, content_from_, kLineErrorClose);
    if (close != scan::npos) line_error_closed(window, close);
  }
  window_ended(window);
}

void ReplyStreamFacts::line_error_opened(std::size_t content_begin) {
  line_error_state_ = LineErrorState::open;
  content_from_ = content_begin;
}

void ReplyStreamFacts::line_error_closed(std::string_view window, std::size_t close) {
  keep_line_error_text(window, close);
  line_error_state_ = LineErrorState::closed;
}

void ReplyStreamFacts::window_ended(std::string_view window) {
  if (line_error_state_ == LineErrorState::open) keep_line_error_text(window, window.size());
  // Error text still open goes on at the first byte of the next window.
  content_from_ = 0;
}

void ReplyStreamFacts::keep_line_error_text(std::string_view window, std::size_t end) {
  // With 65,000 bytes kept, room is 536; the inner min stops the subtraction from wrapping below
  // zero.
  const std::size_t room = kMaxLineError - std::min(kMaxLineError, line_error_.size());
  line_error_.append(window.substr(content_from_, std::min(end - content_from_, room)));
}

std::string ReplyStreamFacts::head() const {
  return head_.substr(0, REPLY_END_BYTES);
}

std::string ReplyStreamFacts::tail() const {
  return tail_.substr(tail_.size() - std::min(tail_.size(), REPLY_END_BYTES));
}

std::optional<std::string> ReplyStreamFacts::line_error() const {
  // A later opening could not find a closing tag either, so the reply itself is the message.
  if (line_error_state_ == LineErrorState::open) return std::string(trim(utf8_prefix(head_, 200)));
  if (line_error_state_ == LineErrorState::closed) return std::string(trim(line_error_));
  return std::nullopt;
}

}  // namespace orvane
