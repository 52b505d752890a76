/*
 * Checks a bundle's JSON and picks vouchers and their fields out of its XML by plain text search.
 * parse_bundle yields the XML text, voucher_blocks cuts it into views, and voucher_row copies one
 * view into a row of its own. The views point into the caller's text, which must outlive them.
 * Blocks and counted elements are matched in exact case, field tags in any case.
 */
#include "bundle_content.h"

#include <nlohmann/json.hpp>

#include "alter_id_digits.h"
#include "payload_decoding.h"
#include "sim_text.h"

namespace orvane::portal_sim {
namespace {

bool is_word_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

char upper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// Position of `needle` (upper-case ASCII) in `text` from `from`, letters in any case.
std::size_t find_any_case(std::string_view text, std::string_view needle, std::size_t from) {
  // The empty check keeps needle[0] valid; the size check ends a hopeless search early.
  if (needle.empty() || text.size() < needle.size()) return std::string_view::npos;
  for (std::size_t i = from; i + needle.size() <= text.size(); ++i) {
    if (upper(text[i]) != needle[0]) continue;
    std::size_t j = 1;
    while (j < needle.size() && upper(text[i + j]) == needle[j]) ++j;
    if (j == needle.size()) return i;
  }
  return std::string_view::npos;
}

std::string upper_text(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = upper(c);
  return out;
}

}  // namespace

Bundle parse_bundle(std::string_view json_bytes, std::string_view uid) {
  // The false turns exceptions off, so malformed JSON comes back as a discarded value and can be
  // reported as a DecodeError.
  nlohmann::json doc = nlohmann::json::parse(json_bytes, nullptr, false);
  if (doc.is_discarded()) throw DecodeError("Bundle is not valid JSON");
  if (!doc.is_object()) throw DecodeError("Bundle is not a JSON object");
  auto text_member = [&](const char* name) -> std::string {
    auto it = doc.find(name);
    if (it == doc.end() || !it->is_string())
      throw DecodeError(std::string("Bundle member ") + name + " is missing or not a string");
    return it->get<std::string>();
  };
  Bundle bundle{text_member("user_id"), text_member("data_type"), text_member("xml")};
  if (bundle.user_id != uid) throw DecodeError("Bundle user_id does not match uid");
  if (bundle.data_type != "ledgers" && bundle.data_type != "stock" &&
      bundle.data_type != "vouchers")
    throw DecodeError("Unknown data_type: " + bundle.data_type);
  return bundle;
}

std::vector<std::string_view> voucher_blocks(std::string_view xml) {
  constexpr std::string_view kOpen = "<VOUCHER";
  constexpr std::string_view kClose = "</VOUCHER>";
  std::vector<std::string_view> blocks;
  std::size_t pos = 0;
  while ((pos = xml.find(kOpen, pos)) != std::string_view::npos) {
    std::size_t after = pos + kOpen.size();
    // Skips longer names such as <VOUCHERTYPENAME>; the search resumes right after the matched
    // letters.
    if (after < xml.size() && is_word_char(xml[after])) {
      pos = after;
      continue;
    }
    std::size_t close = xml.find(kClose, after);
    // With no closing tag from here on, no later block could be complete either, so the scan stops
    // and the unclosed one is left out.
    if (close == std::string_view::npos) break;
    std::size_t end = close + kClose.size();
    blocks.push_back(xml.substr(pos, end - pos));
    pos = end;
  }
  return blocks;
}

std::string first_element_text(std::string_view text, std::string_view tag) {
  const std::string open = "<" + upper_text(tag);
  const std::string close = "</" + upper_text(tag) + ">";
  std::size_t pos = 0;
  while ((pos = find_any_case(text, open, pos)) != std::string_view::npos) {
    std::size_t after = pos + open.size();
    // The dot matters too: <DATE.LIST> is a different element from <DATE>.
    if (after < text.size() && (is_word_char(text[after]) || text[after] == '.')) {
      pos = after;
      continue;
    }
    // Attributes are passed over by going to the end of the opening tag, so <GUID TYPE="x"> a
    // </GUID> gives "a".
    std::size_t gt = text.find('>', after);
    if (gt == std::string_view::npos) return {};
    std::size_t end = find_any_case(text, close, gt + 1);
    if (end == std::string_view::npos) return {};
    return std::string(sim_text::trim(text.substr(gt + 1, end - gt - 1)));
  }
  return {};
}

VoucherRow voucher_row(std::string_view block) {
  VoucherRow row;
  row.guid = first_element_text(block, "GUID");
  // Stored without leading zeros, "007" as "7"; a missing or non-digit ALTERID leaves the field
  // without a value.
  row.alterid = canonical_digits(first_element_text(block, "ALTERID"));
  row.date = first_element_text(block, "DATE");
  row.xml = std::string(block);
  return row;
}

std::size_t count_elements(std::string_view xml, std::string_view name) {
  const std::string open = "<" + std::string(name);
  std::size_t count = 0;
  std::size_t pos = 0;
  while ((pos = xml.find(open, pos)) != std::string_view::npos) {
    pos += open.size();
    // A name cut off by the end of the text is not counted.
    if (pos < xml.size() && (xml[pos] == '>' || xml[pos] == '/' || sim_text::is_blank(xml[pos])))
      ++count;
  }
  return count;
}

}  // namespace orvane::portal_sim
