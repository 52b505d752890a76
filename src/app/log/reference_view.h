#pragma once
// A text read as an HTML or XML page shows it: its character references resolved ("&amp;",
// "&lt;", "&quot;", "&#38;", "&#x26;", …), each byte knowing which bytes of the text it came
// from. A server that writes a credential into an HTML page or an XML reply escapes it so; the
// log masks it in that form too.
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvane {

struct ReferenceView {
  std::string text;  // the resolved text
  // For each byte of `text`: the bytes [first, second) of the source it came from.
  std::vector<std::pair<std::size_t, std::size_t>> source;
};

// The text with its references resolved, also those escaped once more ("&amp;quot;"); nothing
// (an empty view) when the text holds none.
ReferenceView resolve_references(std::string_view text);

// The longest source a reference this view resolves may take, in bytes: what one byte of a
// resolved text may stand for.
inline constexpr std::size_t MAX_REFERENCE_BYTES = 16;

}  // namespace orvane
