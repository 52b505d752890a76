/*
 * Reads the collection name, the company and the ALTERID lower bound out of an export request by
 * searching its text, without parsing the XML. Values that are not found leave their fields at the
 * defaults. The company name is unescaped for comparison with names kept as typed, while the
 * filter is matched in its escaped form.
 */
#include "export_request.h"

#include <charconv>

#include "sim_text.h"

namespace orvane::sim {
namespace {

// The text between the first <tag> and the </tag> after it.
std::optional<std::string_view> element_text(std::string_view xml, std::string_view tag) {
  // Matches the bare tag only: an opening tag with attributes is not found.
  const std::string open = "<" + std::string(tag) + ">";
  const std::string close = "</" + std::string(tag) + ">";
  const auto start = xml.find(open);
  if (start == std::string_view::npos) return std::nullopt;
  const auto content = start + open.size();
  const auto end = xml.find(close, content);
  if (end == std::string_view::npos) return std::nullopt;
  return xml.substr(content, end - content);
}

std::optional<std::uint64_t> alter_id_filter(std::string_view xml) {
  // A formula counts only when the request also has a FILTER element.
  if (!element_text(xml, "FILTER")) return std::nullopt;
  constexpr std::string_view formula = "$AlterId &gt;";
  auto at = xml.find(formula);
  if (at == std::string_view::npos) return std::nullopt;
  at += formula.size();
  while (at < xml.size() && xml[at] == ' ') ++at;
  // From "$AlterId &gt; 120" the digits "120" are passed on; spaces before them are skipped.
  auto end = at;
  while (end < xml.size() && xml[end] >= '0' && xml[end] <= '9') ++end;
  return sim_text::whole_number(xml.substr(at, end - at));
}

// Takes the name without "&" and ";", and leaves out untouched when it returns false.
bool append_reference(std::string& out, std::string_view name) {
  if (name == "amp")
    out += '&';
  else if (name == "lt")
    out += '<';
  else if (name == "gt")
    out += '>';
  else if (name == "quot")
    out += '"';
  else if (name == "apos")
    out += '\'';
  else if (name.size() > 1 && name[0] == '#') {
    const bool hex = name[1] == 'x' || name[1] == 'X';
    const auto digits = name.substr(hex ? 2 : 1);
    std::uint32_t cp = 0;
    auto [end, error] =
        std::from_chars(digits.data(), digits.data() + digits.size(), cp, hex ? 16 : 10);
    // The digits must be used up entirely: "#x41" gives "A", while "#12z" and "#x" are refused.
    if (error != std::errc() || end != digits.data() + digits.size() || cp > 0x10FFFF) return false;
    sim_text::append_utf8(out, static_cast<char32_t>(cp));
  } else {
    return false;
  }
  return true;
}

}  // namespace

std::string xml_unescape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '&') {
      // An ampersand that starts no known reference is kept as plain text.
      const auto semicolon = text.find(';', i);
      if (semicolon != std::string_view::npos &&
          append_reference(out, text.substr(i + 1, semicolon - i - 1))) {
        // Resumes after the semicolon, so decoded text is not decoded again: "&amp;lt;" becomes
        // "&lt;", not "<".
        i = semicolon;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

ExportRequest read_export_request(std::string_view xml) {
  ExportRequest request;
  if (auto id = element_text(xml, "ID")) request.collection = std::string(sim_text::trim(*id));
  if (auto company = element_text(xml, "SVCURRENTCOMPANY"))
    request.company = xml_unescape(*company);
  request.above = alter_id_filter(xml);
  return request;
}

}  // namespace orvane::sim
