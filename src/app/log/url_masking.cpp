#include "app/log/url_masking.h"

#include <algorithm>

#include "app/log/known_secrets.h"

namespace orvane {
namespace {

bool is_scheme_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
         c == '-' || c == '.';
}

// The cast matters where char is signed: bytes of 0x80 and up would be negative there and end the
// URL at its first non-ASCII character.
bool ends_url(char c) {
  return static_cast<unsigned char>(c) <= ' ' || c == '"' || c == '\'' || c == '<' || c == '>' ||
         c == '`' || c == 0x7F;
}

// An empty value stays empty, so the log still shows that none was given.
std::string masked_unless_empty(std::string_view value) {
  return value.empty() ? std::string() : std::string(MASKED_VALUE);
}

// "user:password" as "***:***".
std::string masked_user_info(std::string_view info) {
  // The first colon splits, so "u:p:q" gives "***:***"; "u:" gives "***:".
  const std::size_t colon = info.find(':');
  if (colon == std::string_view::npos) return masked_unless_empty(info);
  return masked_unless_empty(info.substr(0, colon)) + ":" +
         masked_unless_empty(info.substr(colon + 1));
}

// "a=1&b=2" as "a=***&b=***"; a field without "=" is a value of its own.
std::string masked_query(std::string_view query) {
  std::string out;
  for (std::size_t begin = 0;;) {
    // npos is the largest size_t, so min turns "no further &" into the end of the query.
    const std::size_t end = std::min(query.find('&', begin), query.size());
    const std::string_view field = query.substr(begin, end - begin);
    // Only the first "=" separates: "a=b=c" becomes "a=***".
    const std::size_t equals = field.find('=');
    out += equals == std::string_view::npos ? masked_unless_empty(field)
                                            : std::string(field.substr(0, equals + 1)) +
                                                  masked_unless_empty(field.substr(equals + 1));
    if (end == query.size()) return out;
    out += '&';
    begin = end + 1;
  }
}

// What follows a URL's "://": its user information and query values masked.
std::string masked_url_rest(std::string_view rest) {
  const std::size_t authority_end = std::min(rest.find_first_of("/?#"), rest.size());
  const std::string_view authority = rest.substr(0, authority_end);
  std::string out;
  // The last "@" counts, so a password holding one is masked whole: "u:p@ss@h" gives "***:***@h".
  // An "@" in the path or query lies outside the authority.
  const std::size_t at = authority.rfind('@');
  if (at == std::string_view::npos)
    out += authority;
  else
    out += masked_user_info(authority.substr(0, at)) + std::string(authority.substr(at));
  // A "?" behind a "#" is found too, so "h#a?b=1" becomes "h#a?b=***".
  const std::size_t query = rest.find('?', authority_end);
  if (query == std::string_view::npos) return out + std::string(rest.substr(authority_end));
  const std::size_t fragment = std::min(rest.find('#', query), rest.size());
  out += rest.substr(authority_end, query + 1 - authority_end);
  out += masked_query(rest.substr(query + 1, fragment - query - 1));
  out += rest.substr(fragment);
  return out;
}

}  // namespace

std::string with_url_credentials_masked(std::string_view text) {
  std::string out;
  std::size_t copied = 0;
  for (std::size_t mark = text.find("://"); mark != std::string_view::npos;
       mark = text.find("://", mark + 3)) {
    std::size_t scheme = mark;
    while (scheme > copied && is_scheme_char(text[scheme - 1])) --scheme;
    // No scheme before the mark: the text stays uncopied here and goes out with the next append.
    if (scheme == mark) continue;
    const std::size_t rest = mark + 3;
    std::size_t end = rest;
    while (end < text.size() && !ends_url(text[end])) ++end;
    out.append(text.substr(copied, rest - copied));
    out += masked_url_rest(text.substr(rest, end - rest));
    copied = end;
    // The loop adds 3, so the search resumes exactly at the URL's end; a "://" inside the URL is
    // not visited again.
    mark = end > 3 ? end - 3 : end;
  }
  // A masked URL ends past its "://", so zero means none was found.
  if (copied == 0) return std::string(text);
  out.append(text.substr(copied));
  return out;
}

}  // namespace orvane
