#pragma once
// JSON string literals written the way the portal reads them byte for byte.
#include <string>
#include <string_view>

namespace orvane {

// Appends `text` as a JSON string literal (with its quotes): quote, backslash and the control
// characters escaped, "\b \f \n \r \t" by name and the rest as \u00xx; every other byte,
// non-ASCII included, written unchanged. Built for replies of hundreds of megabytes.
void append_json_string(std::string& out, std::string_view text);

// The inside of such a literal, without the quotes: a literal can be written from several
// consecutive pieces of text, as if they were one.
void append_json_escaped(std::string& out, std::string_view text);

// The same escaping without SSE2, as processors without it run it (the functions above use
// 16-byte blocks where SSE2 exists).
namespace portable {
void append_json_escaped(std::string& out, std::string_view text);
}  // namespace portable

// Like append_json_string, but ASCII only: every code point from U+007F upward becomes \uxxxx
// (lower-case hex; beyond U+FFFF as a UTF-16 surrogate pair). Bytes that are not UTF-8 are
// written as \ufffd.
void append_json_string_ascii(std::string& out, std::string_view text);

}  // namespace orvane
