// Reads config.ini text: "[section]" headers, "name = value" or "name: value" options,
// "#"/";" comments, and values continued on deeper-indented lines.
#include "app/configuration/ini_reader.h"

#include <algorithm>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "app/configuration/config.h"
#include "app/text_utils.h"

namespace orvane {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The lines are views into text, which must outlive them. A final line break adds no empty line:
// "a\r\nb\n" gives "a" and "b".
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// Splits the text only after the whole has failed, to name the first bad line.
void require_utf8(std::string_view text) {
  if (is_valid_utf8(text)) return;
  const std::vector<std::string_view> lines = split_lines(text);
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (!is_valid_utf8(lines[i])) throw ConfigError(i + 1, "text is not valid UTF-8");
  throw ConfigError(0, "text is not valid UTF-8");
}

// A "#" or ";" opens a comment only at the start of the line or after white space, so that
// values such as "abc#1" stay whole.
std::optional<std::size_t> comment_start(std::string_view line) {
  // Position 0 drops the indentation too, so an indented comment line leaves no content.
  std::string_view first = trim(line);
  if (!first.empty() && (first.front() == '#' || first.front() == ';')) return 0;
  // In "k = a #b" the comment starts at 6; in "k=#x" the "#" follows "=", so it belongs to the
  // value.
  for (std::size_t i = 0; i < line.size(); ++i)
    if ((line[i] == '#' || line[i] == ';') && (i == 0 || is_space(line[i - 1]))) return i;
  return std::nullopt;
}

// Counts characters, so a tab is as deep as one blank.
std::size_t indent_of(std::string_view line) {
  std::size_t i = 0;
  while (i < line.size() && is_space(line[i])) ++i;
  return i;
}

// Expects trimmed content. The last "]" closes the name, so "[a]b]" names "a]b" and text after it
// is ignored; "[]" is no header.
std::optional<std::string_view> section_header(std::string_view content) {
  if (content.size() < 3 || content.front() != '[') return std::nullopt;
  std::size_t close = content.rfind(']');
  if (close == std::string_view::npos || close < 2) return std::nullopt;
  return content.substr(1, close - 1);
}

// Takes the lines in order and holds the current option back until a line that cannot continue it
// arrives, or finish is called. The configuration is moved out by finish, so a reader serves one
// text.
class IniReader {
 public:
  explicit IniReader(Config base) : cfg_(std::move(base)) {}

  void read_line(std::string_view raw, std::size_t number) {
    std::optional<std::size_t> comment = comment_start(raw);
    std::string_view content = trim(raw.substr(0, comment.value_or(raw.size())));
    if (content.empty()) {
      // A blank line may sit inside a continued value; a comment line never becomes part of one.
      if (!comment && option_) value_lines_.emplace_back();
      return;
    }
    const std::size_t indent = indent_of(raw);
    // Depth is measured against the option's own line, not the previous continuation. A deeper
    // line joins the value even if it looks like "[x]" or "a=b".
    if (option_ && indent > option_indent_) {
      value_lines_.emplace_back(content);
      return;
    }
    // Must run before a header changes section_, or the pending value would land in the wrong
    // section.
    finish_option();
    option_indent_ = indent;
    if (std::optional<std::string_view> header = section_header(content)) {
      open_section(*header, number);
    } else if (!section_) {
      throw ConfigError(number, "option line before the first section header");
    } else {
      open_option(content, number);
    }
  }

  Config finish() {
    // The last option of the text has no following line to close it.
    finish_option();
    return std::move(cfg_);
  }

 private:
  void open_section(std::string_view name, std::size_t number) {
    // Only headers of the text are recorded, so a section that came with the base may still appear
    // once.
    if (!sections_seen_.emplace(name).second)
      throw ConfigError(number, "section [" + std::string(name) + "] given twice");
    if (!cfg_.has_section(name)) cfg_.add_section(name);
    section_ = std::string(name);
  }

  void open_option(std::string_view content, std::size_t number) {
    // The first of either sign splits the line: "a:b=c" is option "a" with value "b=c".
    const std::size_t delimiter = content.find_first_of("=:");
    if (delimiter == std::string_view::npos)
      throw ConfigError(number, "line has no \"=\" or \":\" between option name and value");
    std::string name = fold_option_name(trim(content.substr(0, delimiter)));
    if (name.empty()) throw ConfigError(number, "option line without a name");
    // The name is already folded, so "Key" and "key" in one section clash.
    if (!options_seen_.emplace(*section_, name).second)
      throw ConfigError(number,
                        "option \"" + name + "\" given twice in section [" + *section_ + "]");
    option_ = std::move(name);
    value_lines_.assign(1, std::string(trim(content.substr(delimiter + 1))));
  }

  // Joins a continued value; empty lines at its end are dropped.
  void finish_option() {
    if (!option_) return;
    // The lines "a", "", "b", "" join to "a\n\nb": inner blank lines stay.
    std::string value;
    for (std::size_t i = 0; i < value_lines_.size(); ++i) {
      if (i > 0) value += '\n';
      value += value_lines_[i];
    }
    while (!value.empty() && is_space(value.back())) value.pop_back();
    cfg_.set(*section_, *option_, value);
    option_.reset();
    value_lines_.clear();
  }

  Config cfg_;
  std::set<std::string, std::less<>> sections_seen_;
  std::set<std::pair<std::string, std::string>> options_seen_;
  std::optional<std::string> section_;
  std::optional<std::string> option_;
  std::vector<std::string> value_lines_;
  std::size_t option_indent_ = 0;
};

}  // namespace

Config parse_ini(std::string_view text, Config base) {
  // Windows Notepad saves UTF-8 with a byte-order mark; it is no part of the text.
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  // Runs after the mark is removed and before any line is read, so bad text fails as a whole, with
  // line numbers counted as in the loop below.
  require_utf8(text);
  IniReader reader(std::move(base));
  const std::vector<std::string_view> lines = split_lines(text);
  for (std::size_t i = 0; i < lines.size(); ++i) reader.read_line(lines[i], i + 1);
  return reader.finish();
}

}  // namespace orvane
