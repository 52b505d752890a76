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
  // What the ends and the line error say once the last piece was seen.
  std::string head() const;
  std::string tail() const;
  std::optional<std::string> line_error() const;

 private:
  std::string head_;  // the reply's first bytes: the message of an unclosed LINEERROR
  std::string tail_;  // at least its last REPLY_END_BYTES
  enum class LineErrorState { not_seen, open, closed } line_error_state_ = LineErrorState::not_seen;
  std::string line_error_;
};

}  // namespace orvane
