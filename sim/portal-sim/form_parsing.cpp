/*
 * Splits a posted body into name and value pairs, kept in the order they were sent. For multipart,
 * multipart_boundary takes the delimiter from the content type, then parse_multipart walks from
 * one delimiter to the next and has disposition_name read each part's header. For URL-encoded
 * bodies, parse_urlencoded cuts at the separators and percent_decode resolves the escapes.
 * Malformed bodies end in FormError, while a missing name or boundary is an empty optional.
 */
#include "form_parsing.h"

#include "sim_text.h"

namespace orvane::portal_sim {
namespace {

constexpr std::string_view kCrlf = "\r\n";

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '+') {
      out.push_back(' ');
    } else if (c == '%') {
      // The index check keeps both digits inside the text: "%4" at the end gives -1 and is
      // refused. For "%2B" the digits 2 and 11 make 2 * 16 + 11 = 43, a literal plus sign.
      int hi = i + 2 < text.size() ? hex_value(text[i + 1]) : -1;
      int lo = i + 2 < text.size() ? hex_value(text[i + 2]) : -1;
      if (hi < 0 || lo < 0) throw FormError("Malformed form body: bad percent escape");
      out.push_back(static_cast<char>(hi * 16 + lo));
      i += 2;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// The value of the name="..." parameter of a Content-Disposition: form-data header.
std::optional<std::string> disposition_name(std::string_view headers) {
  std::size_t pos = 0;
  while (pos < headers.size()) {
    std::size_t end = headers.find(kCrlf, pos);
    // The last header line may lack its line break; it then runs to the end of the text.
    if (end == std::string_view::npos) end = headers.size();
    std::string_view line = headers.substr(pos, end - pos);
    pos = end + kCrlf.size();
    std::size_t colon = line.find(':');
    if (colon == std::string_view::npos ||
        !sim_text::iequals(sim_text::trim(line.substr(0, colon)), "Content-Disposition"))
      continue;
    std::string_view value = sim_text::trim(line.substr(colon + 1));
    if (value.size() < 9 || !sim_text::iequals(value.substr(0, 9), "form-data"))
      return std::nullopt;
    // The same characters also occur inside filename="...", so a match counts only at the start or
    // after a space or semicolon.
    std::size_t at = value.find("name=\"");
    while (at != std::string_view::npos && at > 0 && value[at - 1] != ' ' && value[at - 1] != ';')
      at = value.find("name=\"", at + 1);  // skip filename="..."
    if (at == std::string_view::npos) return std::nullopt;
    std::size_t start = at + 6;
    std::size_t close = value.find('"', start);
    if (close == std::string_view::npos) return std::nullopt;
    return std::string(value.substr(start, close - start));
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> FormFields::get(std::string_view name) const {
  // Searched from the back, so that a repeated name yields its last value.
  for (auto it = fields_.rbegin(); it != fields_.rend(); ++it)
    if (it->name == name) return it->value;
  return std::nullopt;
}

std::string FormFields::get_or(std::string_view name, std::string fallback) const {
  auto value = get(name);
  return value ? *value : std::move(fallback);
}

std::optional<std::string> multipart_boundary(std::string_view content_type) {
  std::size_t semicolon = content_type.find(';');
  // Without a semicolon the position is npos, so substr takes the whole text as the type and the
  // loop below is skipped, giving no boundary.
  if (!sim_text::iequals(sim_text::trim(content_type.substr(0, semicolon)), "multipart/form-data"))
    return std::nullopt;
  while (semicolon != std::string_view::npos) {
    std::size_t next = content_type.find(';', semicolon + 1);
    // For the last parameter `next` is npos; the length is then far too large and substr cuts it
    // at the end of the text.
    std::string_view param =
        sim_text::trim(content_type.substr(semicolon + 1, next - semicolon - 1));
    semicolon = next;
    std::size_t eq = param.find('=');
    if (eq == std::string_view::npos ||
        !sim_text::iequals(sim_text::trim(param.substr(0, eq)), "boundary"))
      continue;
    std::string_view value = sim_text::trim(param.substr(eq + 1));
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
      value = value.substr(1, value.size() - 2);
    // 70 characters is the longest boundary the MIME standard allows.
    if (value.empty() || value.size() > 70) return std::nullopt;
    return std::string(value);
  }
  return std::nullopt;
}

FormFields parse_multipart(std::string_view body, std::string_view boundary) {
  // The two dashes belong to each delimiter in the body but not to the boundary parameter.
  const std::string delimiter = "--" + std::string(boundary);
  std::vector<FormField> fields;
  // The first delimiter opens the body or follows a preamble line.
  std::size_t pos;
  if (body.substr(0, delimiter.size()) == delimiter) {
    pos = delimiter.size();
  } else {
    std::size_t found = body.find(std::string(kCrlf) + delimiter);
    if (found == std::string_view::npos) throw FormError("Malformed multipart body: no boundary");
    pos = found + kCrlf.size() + delimiter.size();
  }
  // The line break before a delimiter is part of the delimiter, so it is not added to the value,
  // and a value may contain line breaks of its own.
  const std::string next_delimiter = std::string(kCrlf) + delimiter;
  while (true) {
    // Here `pos` stands just past a delimiter: two dashes close the form and a line break opens
    // another part. Whatever follows the closing delimiter is ignored.
    if (body.substr(pos, 2) == "--") return FormFields(std::move(fields));  // closing delimiter
    if (body.substr(pos, 2) != kCrlf) throw FormError("Malformed multipart body: bad delimiter");
    pos += 2;
    std::size_t headers_end = body.find("\r\n\r\n", pos);
    if (headers_end == std::string_view::npos)
      throw FormError("Malformed multipart body: part headers not closed");
    // The two extra characters keep the line break that ends the last header line.
    auto name = disposition_name(body.substr(pos, headers_end + 2 - pos));
    if (!name) throw FormError("Malformed multipart body: part without a form-data name");
    std::size_t value_start = headers_end + 4;
    std::size_t value_end = body.find(next_delimiter, value_start);
    if (value_end == std::string_view::npos)
      throw FormError("Malformed multipart body: no closing boundary");
    fields.push_back({*name, std::string(body.substr(value_start, value_end - value_start))});
    pos = value_end + next_delimiter.size();
  }
}

FormFields parse_urlencoded(std::string_view body) {
  std::vector<FormField> fields;
  std::size_t pos = 0;
  // After the last pair `pos` becomes size + 1, which ends the loop. For "a=1&" it first equals
  // the size, and the empty pair found there is skipped.
  while (pos <= body.size() && !body.empty()) {
    std::size_t amp = body.find('&', pos);
    if (amp == std::string_view::npos) amp = body.size();
    std::string_view pair = body.substr(pos, amp - pos);
    if (!pair.empty()) {
      // Only the first "=" separates, so "a=b=c" has the value "b=c", and a name without "=" gets
      // an empty value.
      std::size_t eq = pair.find('=');
      std::string_view name = pair.substr(0, eq);
      std::string_view value = eq == std::string_view::npos ? "" : pair.substr(eq + 1);
      // Decoded after splitting, so an escaped "&" or "=" stays part of the text.
      fields.push_back({percent_decode(name), percent_decode(value)});
    }
    pos = amp + 1;
  }
  return FormFields(std::move(fields));
}

}  // namespace orvane::portal_sim
