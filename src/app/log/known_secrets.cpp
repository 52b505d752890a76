#include "app/log/known_secrets.h"

#include <algorithm>
#include <array>
#include <mutex>
#include <shared_mutex>
#include <vector>

#include "app/log/reference_view.h"
#include "app/text_utils.h"

namespace orvane {
namespace {

constexpr std::array<std::string_view, 4> kSecretOptions = {"master_key", "master_secret",
                                                            "api_key", "secret_key"};

bool is_unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '.' || c == '-' || c == '~';
}

void append_hex(std::string& out, unsigned value, int digits, bool upper) {
  const char* hex = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) out += hex[(value >> shift) & 0xF];
}

// As a form field or a query string carries it: the agent's own encoder writes "+" for a blank
// and upper-case digits; other encoders (PHP's rawurlencode, browsers) differ in both.
std::string percent_encoded(std::string_view value, bool plus_for_blank, bool upper) {
  std::string out;
  for (char ch : value) {
    const auto c = static_cast<unsigned char>(ch);
    if (is_unreserved(c)) {
      out += ch;
    } else if (c == ' ' && plus_for_blank) {
      out += '+';
    } else {
      out += '%';
      append_hex(out, c, 2, upper);
    }
  }
  return out;
}

struct JsonStyle {
  bool escape_slash = false;      // PHP's json_encode writes "\/"
  bool escape_non_ascii = false;  // PHP and Python write "\uXXXX" unless told otherwise
  bool upper = false;             // the case of those hex digits
};

void append_u_escape(std::string& out, unsigned unit, bool upper) {
  out += "\\u";
  append_hex(out, unit, 4, upper);
}

// Inside a JSON string. Nothing when the value is not UTF-8 and the style escapes non-ASCII.
std::string json_escaped(std::string_view value, JsonStyle style) {
  std::string out;
  std::size_t i = 0;
  while (i < value.size()) {
    const auto c = static_cast<unsigned char>(value[i]);
    if (c >= 0x80 && style.escape_non_ascii) {
      const std::size_t length = utf8_sequence_length(value, i);
      if (length == 0) return {};
      char32_t cp = c & (0xFF >> (length + 1));
      for (std::size_t k = 1; k < length; ++k)
        cp = (cp << 6) | (static_cast<unsigned char>(value[i + k]) & 0x3F);
      if (cp >= 0x10000) {
        append_u_escape(out, 0xD800 + ((cp - 0x10000) >> 10), style.upper);
        append_u_escape(out, 0xDC00 + ((cp - 0x10000) & 0x3FF), style.upper);
      } else {
        append_u_escape(out, cp, style.upper);
      }
      i += length;
      continue;
    }
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '/':
        out += style.escape_slash ? "\\/" : "/";
        break;
      default:
        if (c < 0x20)
          append_u_escape(out, c, style.upper);
        else
          out += value[i];
    }
    ++i;
  }
  return out;
}

std::vector<std::string> forms_of(std::string_view value) {
  std::vector<std::string> forms = {std::string(value)};
  for (bool plus : {true, false})
    for (bool upper : {true, false}) forms.push_back(percent_encoded(value, plus, upper));
  for (bool slash : {false, true})
    for (bool non_ascii : {false, true})
      for (bool upper : {false, true}) {
        forms.push_back(json_escaped(value, {slash, non_ascii, upper}));
        // A JSON reply quoted as text inside another (an error that holds the server's answer,
        // written back as JSON) escapes it twice.
        forms.push_back(json_escaped(forms.back(), {}));
      }
  return forms;
}

class KnownSecrets {
 public:
  void remember(std::string_view value) {
    value = trim(value);
    if (value.size() < MIN_MASKED_SECRET_LENGTH) return;
    std::unique_lock lock(mutex_);
    if (std::find(values_.begin(), values_.end(), value) != values_.end()) return;
    values_.emplace_back(value);
    for (std::string& form : forms_of(value))
      if (form.size() >= MIN_MASKED_SECRET_LENGTH &&
          std::find(forms_.begin(), forms_.end(), form) == forms_.end())
        forms_.push_back(std::move(form));
    // Longest first: a value that holds another is masked whole, not around the shorter one.
    std::stable_sort(forms_.begin(), forms_.end(), [](const std::string& a, const std::string& b) {
      return a.size() > b.size();
    });
  }

  std::string masked(std::string_view text) const {
    std::string out(text);
    std::shared_lock lock(mutex_);
    for (const std::string& form : forms_) {
      for (std::size_t at = out.find(form); at != std::string::npos;
           at = out.find(form, at + MASKED_VALUE.size()))
        out.replace(at, form.size(), MASKED_VALUE);
    }
    return masked_in_references(out);
  }

  // The most bytes of a text that one remembered value may take, in any form it is masked in.
  std::size_t longest_quoted_form() const {
    std::shared_lock lock(mutex_);
    return forms_.empty() ? 0 : forms_.front().size() * MAX_REFERENCE_BYTES;
  }

 private:
  // An HTML page or an XML reply writes a value's "&", "<" or quotes as references ("&amp;",
  // "&#38;", …): the forms are looked for in the text so resolved, and what they came from is
  // masked. Called with the lock held.
  std::string masked_in_references(const std::string& text) const {
    const ReferenceView view = resolve_references(text);
    if (view.text.empty()) return text;
    std::vector<std::pair<std::size_t, std::size_t>> spans;
    for (const std::string& form : forms_)
      for (std::size_t at = view.text.find(form); at != std::string::npos;
           at = view.text.find(form, at + form.size()))
        spans.emplace_back(view.source[at].first, view.source[at + form.size() - 1].second);
    if (spans.empty()) return text;
    std::sort(spans.begin(), spans.end());
    std::string out;
    std::size_t copied = 0;
    for (const auto& [begin, end] : spans) {
      if (end <= copied) continue;
      if (begin >= copied) {
        out.append(text, copied, begin - copied);
        out.append(MASKED_VALUE);
      }
      copied = end;
    }
    out.append(text, copied);
    return out;
  }

  mutable std::shared_mutex mutex_;
  std::vector<std::string> values_;
  std::vector<std::string> forms_;
};

KnownSecrets& known_secrets() {
  static KnownSecrets secrets;
  return secrets;
}

}  // namespace

bool is_secret_option(std::string_view folded_option) {
  return std::find(kSecretOptions.begin(), kSecretOptions.end(), folded_option) !=
         kSecretOptions.end();
}

void remember_secret(std::string_view value) {
  known_secrets().remember(value);
}

std::string mask_known_secrets(std::string_view text) {
  return known_secrets().masked(text);
}

namespace {

struct MaskedCut {
  std::string shown;
  std::size_t rest = 0;  // characters after it
};

MaskedCut masked_cut(std::string_view text, std::size_t chars, const TextMask& also_mask) {
  const auto mask = [&](std::string_view part) {
    return mask_known_secrets(also_mask ? also_mask(part) : std::string(part));
  };
  // A value that the end of the part masked crosses stands there unmasked: those last bytes are
  // never shown.
  const std::size_t unsettled = std::max<std::size_t>(known_secrets().longest_quoted_form(), 64);
  for (std::size_t window = chars + unsettled;; window *= 2) {
    const std::string_view part = utf8_prefix(text, window);
    const std::string masked = mask(part);
    const std::size_t masked_length = utf8_length(masked);
    const bool whole = part.size() == text.size();
    const std::string_view settled =
        whole ? std::string_view(masked)
              : utf8_prefix(masked, masked_length - std::min(masked_length, unsettled));
    if (!whole && utf8_length(settled) < chars) continue;
    // A mask that the cut falls inside is shown whole: "***", never "*" as if that were a value.
    std::size_t end = utf8_prefix(settled, chars).size();
    for (int more = 0; more < 2 && end > 0 && end < settled.size() && settled[end - 1] == '*' &&
                       settled[end] == '*';
         ++more)
      ++end;
    MaskedCut cut{std::string(settled.substr(0, end))};
    cut.rest = masked_length - utf8_length(cut.shown) + utf8_length(text.substr(part.size()));
    return cut;
  }
}

}  // namespace

std::string masked_prefix(std::string_view text, std::size_t chars, const TextMask& also_mask) {
  return masked_cut(text, chars, also_mask).shown;
}

std::string masked_excerpt(std::string_view text, std::size_t chars, const TextMask& also_mask) {
  MaskedCut cut = masked_cut(text, chars, also_mask);
  if (cut.rest > 0) cut.shown += "… (" + format_thousands(cut.rest) + " more characters)";
  return cut.shown;
}

}  // namespace orvane
