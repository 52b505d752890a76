#include "portal/credential_masking.h"

#include <algorithm>
#include <array>

#include "app/text_utils.h"

namespace orvane {
namespace {

constexpr std::array<std::string_view, 2> kExactNames = {"key", "master_key"};
constexpr std::array<std::string_view, 7> kNameParts = {"secret",  "password", "passwd", "token",
                                                        "api_key", "apikey",   "api-key"};

bool is_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-' || c == '.';
}

bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Where an unquoted value ends: a blank, a quote or anything that separates members or fields.
bool ends_bare_value(char c) {
  return is_blank(c) || c == '"' || c == '\'' || c == ',' || c == ';' || c == '&' || c == '{' ||
         c == '}' || c == '[' || c == ']' || c == '<' || c == '\\';
}

std::size_t skip_blanks(std::string_view text, std::size_t i) {
  while (i < text.size() && is_blank(text[i])) ++i;
  return i;
}

// Quotes as an HTML page or an XML reply writes them, also escaped once more.
constexpr std::array<std::string_view, 10> kQuoteReferences = {
    "&quot;", "&#34;",  "&#x22;",     "&#39;",     "&#039;",
    "&apos;", "&#x27;", "&amp;quot;", "&amp;#34;", "&amp;#039;"};

// The quote that opens or closes a value at i: `"`, `'`, `\"` inside a JSON text that itself
// sits in a string, or a quote written as a reference; empty when none stands there.
std::string_view quote_at(std::string_view text, std::size_t i) {
  if (i < text.size() && (text[i] == '"' || text[i] == '\'')) return text.substr(i, 1);
  if (text.substr(i, 2) == "\\\"") return text.substr(i, 2);
  for (const std::string_view reference : kQuoteReferences)
    if (text.substr(i, reference.size()) == reference) return text.substr(i, reference.size());
  return {};
}

// The end of a quoted value's content that starts at i: the position of its closing quote, or
// the end of the text when the text was cut inside it. A backslash escapes the next character
// in a value opened by a plain quote.
std::size_t quoted_value_end(std::string_view text, std::size_t i, std::string_view quote) {
  while (i < text.size()) {
    if (text.substr(i, quote.size()) == quote) return i;
    i += quote.size() == 1 && text[i] == '\\' ? 2 : 1;
  }
  return text.size();
}

// Copies what follows a credential name up to and including its value, the value masked;
// returns the position after what was copied. Nothing is masked unless ":" or "=" follows.
std::size_t mask_value_after_name(std::string_view text, std::size_t i, std::string& out) {
  const std::size_t start = i;
  const std::string_view name_quote = quote_at(text, i);
  i = skip_blanks(text, i + name_quote.size());
  if (i >= text.size() || (text[i] != ':' && text[i] != '=')) return start;
  i = skip_blanks(text, i + 1);
  const std::string_view quote = quote_at(text, i);
  const std::size_t content = i + quote.size();
  const std::size_t end = quote.empty() ? std::find_if(text.begin() + static_cast<long>(content),
                                                       text.end(), ends_bare_value) -
                                              text.begin()
                                        : quoted_value_end(text, content, quote);
  out.append(text.substr(start, content - start));
  if (end > content) out.append(MASKED_VALUE);
  return end;
}

}  // namespace

bool is_credential_name(std::string_view name) {
  const std::string lower = to_lower_ascii(name);
  return std::find(kExactNames.begin(), kExactNames.end(), lower) != kExactNames.end() ||
         std::any_of(kNameParts.begin(), kNameParts.end(),
                     [&](std::string_view part) { return lower.find(part) != std::string::npos; });
}

nlohmann::json with_credentials_masked(const nlohmann::json& value) {
  if (value.is_array()) {
    nlohmann::json out = nlohmann::json::array();
    for (const auto& element : value) out.push_back(with_credentials_masked(element));
    return out;
  }
  if (!value.is_object()) return value;
  nlohmann::json out = nlohmann::json::object();
  for (const auto& [name, member] : value.items()) {
    const bool hides_nothing =
        member.is_null() || (member.is_string() && member.get_ref<const std::string&>().empty());
    out[name] = is_credential_name(name) && !hides_nothing ? nlohmann::json(MASKED_VALUE)
                                                           : with_credentials_masked(member);
  }
  return out;
}

std::string text_with_credentials_masked(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    if (!is_name_char(text[i])) {
      out.push_back(text[i++]);
      continue;
    }
    const std::size_t start = i;
    while (i < text.size() && is_name_char(text[i])) ++i;
    const std::string_view name = text.substr(start, i - start);
    out.append(name);
    if (is_credential_name(name)) i = mask_value_after_name(text, i, out);
  }
  return out;
}

}  // namespace orvane
