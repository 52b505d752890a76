#include "app/log/reference_view.h"

#include <array>
#include <tuple>

namespace orvane {
namespace {

struct NamedReference {
  std::string_view name;
  char resolved;
};

// The five of XML, and the upper-case spellings HTML still reads.
constexpr std::array<NamedReference, 9> kNamed = {{{"amp", '&'},
                                                   {"lt", '<'},
                                                   {"gt", '>'},
                                                   {"quot", '"'},
                                                   {"apos", '\''},
                                                   {"AMP", '&'},
                                                   {"LT", '<'},
                                                   {"GT", '>'},
                                                   {"QUOT", '"'}}};

// Digits of a numeric reference beyond these would make no character.
constexpr std::size_t kMaxDecimalDigits = 7;
constexpr std::size_t kMaxHexDigits = 6;

void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

int digit_value(char c, bool hex) {
  if (c >= '0' && c <= '9') return c - '0';
  if (!hex) return -1;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "&#NNN;" or "&#xHHH;" at `at` (which holds "&#"): its length and the character as UTF-8.
std::size_t numeric_reference(std::string_view text, std::size_t at, std::string& resolved) {
  std::size_t i = at + 2;
  const bool hex = i < text.size() && (text[i] == 'x' || text[i] == 'X');
  if (hex) ++i;
  const std::size_t first_digit = i;
  char32_t cp = 0;
  for (int d; i < text.size() && (d = digit_value(text[i], hex)) >= 0; ++i) {
    if (i - first_digit >= (hex ? kMaxHexDigits : kMaxDecimalDigits)) return 0;
    cp = cp * (hex ? 16 : 10) + static_cast<char32_t>(d);
  }
  if (i == first_digit || i >= text.size() || text[i] != ';') return 0;
  if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  append_utf8(resolved, cp);
  return i + 1 - at;
}

// The reference at `at` (which holds '&'): its length in the text and what it stands for; 0
// when none begins there.
std::size_t reference_at(std::string_view text, std::size_t at, std::string& resolved) {
  if (text.substr(at, 2) == "&#") return numeric_reference(text, at, resolved);
  for (const NamedReference& named : kNamed) {
    const std::size_t length = named.name.size() + 2;
    if (text.substr(at + 1, named.name.size()) == named.name &&
        text.substr(at + 1 + named.name.size(), 1) == ";") {
      resolved = std::string(1, named.resolved);
      return length;
    }
  }
  return 0;
}

// One level of references resolved; `changed` tells whether there was any.
ReferenceView resolve_once(std::string_view text, bool& changed) {
  ReferenceView view;
  view.text.reserve(text.size());
  view.source.reserve(text.size());
  changed = false;
  std::string resolved;
  for (std::size_t i = 0; i < text.size();) {
    resolved.clear();
    const std::size_t length = text[i] == '&' ? reference_at(text, i, resolved) : 0;
    if (length == 0) {
      view.text += text[i];
      view.source.emplace_back(i, i + 1);
      ++i;
      continue;
    }
    changed = true;
    for (const char c : resolved) {
      view.text += c;
      view.source.emplace_back(i, i + length);
    }
    i += length;
  }
  return view;
}

}  // namespace

ReferenceView resolve_references(std::string_view text) {
  if (text.find('&') == std::string_view::npos) return {};
  bool changed = false;
  ReferenceView once = resolve_once(text, changed);
  if (!changed) return {};
  ReferenceView twice = resolve_once(once.text, changed);
  if (!changed) return once;
  // Each byte of the second level maps through the first to the text's own bytes.
  for (auto& [first, second] : twice.source)
    std::tie(first, second) = std::pair(once.source[first].first, once.source[second - 1].second);
  return twice;
}

}  // namespace orvane
