#pragma once
// Finding elements in reply text by their tags, the way a pattern search would: an opening
// tag's name, then any characters other than ">", then ">", then the shortest run up to the
// closing tag. Names match in any case.
#include <cstddef>
#include <optional>
#include <string_view>

namespace orvane::scan {

struct ElementMatch {
  std::size_t begin;          // the '<' of the opening tag
  std::size_t content_begin;  // after the opening tag's '>'
  std::size_t content_end;    // the '<' of the closing tag
  std::size_t end;            // after the closing tag
};

// Successive non-overlapping elements: open (such as "<ALTERID"), any characters other than
// '>', '>', then the shortest run of any characters up to close (such as "</ALTERID>").
class ElementFinder {
 public:
  enum class NameEnd { any, not_word };  // not_word: open must not be followed by a word character

  ElementFinder(std::string_view text, std::string_view open, std::string_view close,
                NameEnd name_end = NameEnd::any)
      : text_(text), open_(open), close_(close), name_end_(name_end) {}

  std::optional<ElementMatch> next();

 private:
  std::string_view text_, open_, close_;
  NameEnd name_end_;
  std::size_t pos_ = 0;
};

// The first element open ... close whose content holds no line feed; an element whose closing
// tag lies on a later line is passed over and the search goes on after its opening.
std::optional<ElementMatch> first_one_line_element(std::string_view text, std::string_view open,
                                                   std::string_view close);

}  // namespace orvane::scan
