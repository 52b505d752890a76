#pragma once
// Whether a reply of Tally's can be taken as Tally's whole answer. Only a complete, readable
// export says anything about a company's data: an empty body, another program's page, a reply
// cut off on the way or one that carries Tally's error proves nothing, and taken as an answer
// it would clear the portal's vouchers or move the watermark past vouchers never sent.
#include <optional>
#include <string>
#include <string_view>

namespace orvane {

// The bytes of a reply's start and end that the check reads; a reply shorter than both holds
// them whole.
inline constexpr std::size_t REPLY_END_BYTES = 1024;

// What is wrong with a decoded reply, or nothing when it is a Tally envelope that closes at its
// end ("</ENVELOPE>", blanks after it allowed) and reports no error (LINEERROR). `head` and
// `tail` are the reply's first and last REPLY_END_BYTES, `line_error` the text of its LINEERROR.
// The text names the fault with a short excerpt, e.g. `the reply is not a Tally export; it
// begins "<!DOCTYPE html>…"`.
std::optional<std::string> reply_fault(std::string_view head, std::string_view tail,
                                       const std::optional<std::string>& line_error);
// The same for a reply held whole.
std::optional<std::string> reply_fault(std::string_view reply);

}  // namespace orvane
