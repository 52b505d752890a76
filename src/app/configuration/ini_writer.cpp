// Writes the configuration object as config.ini text. Comments of the read file are not kept.
#include "app/configuration/ini_writer.h"

#include "app/configuration/config.h"

namespace orvane {
namespace {

// Each following line of a multi-line value starts with a tab, so that it reads back as a
// continuation of the value.
void append_value(std::string& out, std::string_view value, std::string_view eol) {
  std::size_t start = 0;
  while (true) {
    std::size_t end = value.find('\n', start);
    std::string_view line = value.substr(start, end - start);
    if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    out += line;
    if (end == std::string_view::npos) return;
    out += eol;
    out += '\t';
    start = end + 1;
  }
}

void append_section(std::string& out, const ConfigSection& section, std::string_view eol) {
  out += '[';
  out += section.name;
  out += ']';
  out += eol;
  for (const auto& [name, value] : section.options) {
    out += name;
    // Read from "key=#x", a value may start with "#" or ";". After a blank that character
    // would open a comment and the value would read back empty, so it follows the "=" directly.
    const bool opens_comment = value.starts_with('#') || value.starts_with(';');
    out += opens_comment ? " =" : " = ";
    append_value(out, value, eol);
    out += eol;
  }
  out += eol;
}

}  // namespace

std::string write_ini(const Config& cfg, std::string_view eol) {
  std::string out;
  for (const ConfigSection& section : cfg.sections())
    if (section.name == "DEFAULT" && !section.options.empty()) append_section(out, section, eol);
  for (const ConfigSection& section : cfg.sections())
    if (section.name != "DEFAULT") append_section(out, section, eol);
  return out;
}

}  // namespace orvane
