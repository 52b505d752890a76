#include "tally/reply_check.h"

#include "app/log/known_secrets.h"
#include "app/text_utils.h"
#include "tally/reply_scanner.h"
#include "tally/text_search.h"

namespace orvane {
namespace {

constexpr std::size_t kExcerptCharacters = 60;
constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kEnvelopeOpen = "<ENVELOPE";
constexpr std::string_view kEnvelopeClose = "</ENVELOPE>";

std::string_view skip_blanks(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && is_space(text[i])) ++i;
  return text.substr(i);
}

// Blanks and the zero characters a reply in UTF-16 may end with.
std::string_view trim_end(std::string_view text) {
  while (!text.empty() && (is_space(text.back()) || text.back() == '\0')) text.remove_suffix(1);
  return text;
}

bool starts_with_any_case(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && iequals_ascii(text.substr(0, prefix.size()), prefix);
}

bool ends_with_any_case(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() &&
         iequals_ascii(text.substr(text.size() - suffix.size()), suffix);
}

// The text where the envelope should begin: after a byte-order mark, blanks and an XML
// declaration.
std::string_view envelope_start(std::string_view head) {
  if (head.starts_with(kUtf8Mark)) head.remove_prefix(kUtf8Mark.size());
  head = skip_blanks(head);
  if (head.starts_with("<?")) {
    const std::size_t end = head.find("?>");
    if (end != std::string_view::npos) head = skip_blanks(head.substr(end + 2));
  }
  return head;
}

bool opens_envelope(std::string_view start) {
  if (!starts_with_any_case(start, kEnvelopeOpen)) return false;
  if (start.size() == kEnvelopeOpen.size()) return true;  // the head ends there
  const char next = start[kEnvelopeOpen.size()];
  return next == '>' || is_space(next);
}

// The last n code points of a UTF-8 text.
std::string_view utf8_suffix(std::string_view text, std::size_t n) {
  std::size_t begin = text.size();
  for (std::size_t taken = 0; begin > 0 && taken < n; ++taken) {
    --begin;
    while (begin > 0 && (static_cast<unsigned char>(text[begin]) & 0xC0) == 0x80) --begin;
  }
  return text.substr(begin);
}

// A page in place of Tally's reply (a proxy's, the portal's) may quote a credential: it is
// masked before the cut, never shown minus its last characters.
std::string quoted_start(std::string_view text) {
  text = trim_end(text);
  const std::string shown = masked_prefix(text, kExcerptCharacters);
  return "\"" + shown + (utf8_prefix(text, kExcerptCharacters).size() < text.size() ? "…\"" : "\"");
}

std::string quoted_end(std::string_view text) {
  const std::string masked = mask_known_secrets(text);
  const std::string_view shown = utf8_suffix(masked, kExcerptCharacters);
  return std::string(shown.size() < masked.size() ? "\"…" : "\"") + std::string(shown) + "\"";
}

}  // namespace

std::optional<std::string> reply_fault(std::string_view head, std::string_view tail,
                                       const std::optional<std::string>& line_error) {
  const std::string_view start = envelope_start(head);
  if (trim_end(start).empty() && trim_end(tail).empty()) return "the reply is empty";
  if (!opens_envelope(start))
    return "the reply is not a Tally export; it begins " + quoted_start(start);
  if (line_error) return "Tally reported an error: " + masked_prefix(*line_error, 300);
  const std::string_view end = trim_end(tail);
  if (!ends_with_any_case(end, kEnvelopeClose))
    return "the reply ends before </ENVELOPE>, cut off; it ends " + quoted_end(end);
  return std::nullopt;
}

std::optional<std::string> reply_fault(std::string_view reply) {
  const std::size_t ends = std::min(reply.size(), REPLY_END_BYTES);
  return reply_fault(reply.substr(0, ends), reply.substr(reply.size() - ends),
                     tally_line_error(reply));
}

}  // namespace orvane
