#pragma once
// What every reply read in pieces is checked by (reply_fault): its first and last bytes, and the
// text of Tally's LINEERROR, by the same rules as tally_line_error on the whole text.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace orvane {

class ReplyStreamFacts {
 public:
  // Every piece of the reply, in order.
  void keep_ends(std::string_view bytes);
  // The reply cut into consecutive windows at points where no "<LINEERROR>" or "</LINEERROR>"
  // straddles a cut (right after a '>' will do: each ends with the only one it holds).
  void scan_line_error(std::string_view window);
  // The same search driven by a scan of its own, tag by tag through each window: whether the
  // next tag it should report is the opening or the closing one (neither once it is closed),
  // each such tag where the scan found it, and the end of each window.
  bool wants_line_error_open() const { return line_error_state_ == LineErrorState::not_seen; }
  bool wants_line_error_close() const { return line_error_state_ == LineErrorState::open; }
  void line_error_opened(std::size_t content_begin);
  void line_error_closed(std::string_view window, std::size_t close);
  void window_ended(std::string_view window);
  // What the ends and the line error say once the last piece was seen.
  std::string head() const;
  std::string tail() const;
  std::optional<std::string> line_error() const;

 private:
  std::string head_;  // the reply's first bytes: the message of an unclosed LINEERROR
  std::string tail_;  // at least its last REPLY_END_BYTES
  enum class LineErrorState { not_seen, open, closed } line_error_state_ = LineErrorState::not_seen;
  std::string line_error_;
  std::size_t content_from_ = 0;  // where the open LINEERROR's text goes on in this window

  void keep_line_error_text(std::string_view window, std::size_t end);
};

}  // namespace orvane
