#pragma once
// is_valid_utf8 for a text that arrives in pieces cut anywhere, a character included.
#include <string>
#include <string_view>

namespace orvane {

class Utf8StreamCheck {
 public:
  void feed(std::string_view bytes);
  // Whether all the bytes fed make valid UTF-8, as is_valid_utf8 on them at once would say.
  bool valid_at_end() const { return valid_ && pending_.empty(); }
  // False as soon as the bytes so far cannot begin a valid text.
  bool valid_so_far() const { return valid_; }

 private:
  std::string pending_;  // a character the last piece ended inside
  bool valid_ = true;
};

}  // namespace orvane
