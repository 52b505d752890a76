#include "tally/element_finder.h"

#include "tally/text_search.h"

namespace orvane::scan {

// Once an opening tag finds no '>' after it, or no closing tag after its '>', no later opening
// can either: a later opening's '>' is never earlier. So the first such failure ends the scan.
std::optional<ElementMatch> ElementFinder::next() {
  while (pos_ < text_.size()) {
    const std::size_t begin = find_any_case(text_, pos_, open_);
    if (begin == npos) break;
    const std::size_t name_end = begin + open_.size();
    if (name_end_ == NameEnd::not_word && word_byte_at(text_, name_end)) {
      pos_ = begin + 1;
      continue;
    }
    const std::size_t gt = find_char(text_, name_end, '>');
    if (gt == npos) break;
    const std::size_t close = find_any_case(text_, gt + 1, close_);
    if (close == npos) break;
    pos_ = close + close_.size();
    return ElementMatch{begin, gt + 1, close, pos_};
  }
  pos_ = text_.size();
  return std::nullopt;
}

std::optional<ElementMatch> first_one_line_element(std::string_view text, std::string_view open,
                                                   std::string_view close) {
  // The '>' and the line feed after an opening are shared by every opening before them, so
  // each is looked up again only once the scan has passed it; and a line already searched in
  // vain for the closing tag is not searched again. The search stays linear.
  std::size_t gt = 0, line_end = 0, searched_line_end = npos;
  bool gt_known = false, line_end_known = false, searched = false;
  for (std::size_t pos = 0;;) {
    const std::size_t begin = find_any_case(text, pos, open);
    if (begin == npos) return std::nullopt;
    pos = begin + 1;
    const std::size_t name_end = begin + open.size();
    if (!gt_known || gt < name_end) {
      gt = find_char(text, name_end, '>');
      gt_known = true;
    }
    if (gt == npos) return std::nullopt;
    if (!line_end_known || (line_end != npos && line_end < gt)) {
      line_end = find_char(text, gt + 1, '\n');
      line_end_known = true;
    }
    // Closing tags between a later '>' and the same line end were already looked for.
    if (searched && searched_line_end == line_end) continue;
    const std::string_view up_to_line_end = text.substr(0, line_end);
    const std::size_t closing = find_any_case(up_to_line_end, gt + 1, close);
    if (closing != npos) return ElementMatch{begin, gt + 1, closing, closing + close.size()};
    searched = true;
    searched_line_end = line_end;
  }
}

}  // namespace orvane::scan
