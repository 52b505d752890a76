/*
 * Turns the arguments after the subcommand into one map of names to values, which every lookup
 * reads. Bad input throws UsageError, and an option given twice keeps its last value.
 */
#include "cli_options.h"

#include <charconv>

namespace orvane::portal_sim {

CliOptions::CliOptions(const std::vector<std::string>& args, const std::set<std::string>& flags) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // At least one character must follow the two dashes, so a bare "--" is refused.
    if (arg.size() < 3 || arg.compare(0, 2, "--") != 0)
      throw UsageError("unexpected argument: " + arg);
    std::string name = arg.substr(2);
    if (flags.count(name)) {
      values_[name] = "";
      continue;
    }
    if (i + 1 >= args.size()) throw UsageError("--" + name + " needs a value");
    // Taken as it stands, even when it begins with dashes itself.
    values_[name] = args[++i];
  }
}

std::optional<std::string> CliOptions::get(const std::string& name) const {
  auto it = values_.find(name);
  if (it == values_.end()) return std::nullopt;
  return it->second;
}

std::string CliOptions::required(const std::string& name) const {
  auto value = get(name);
  if (!value) throw UsageError("--" + name + " is required");
  return *value;
}

long long CliOptions::number(const std::string& name, long long fallback) const {
  auto value = get(name);
  if (!value) return fallback;
  long long n = 0;
  auto [end, ec] = std::from_chars(value->data(), value->data() + value->size(), n);
  // The end check refuses trailing text such as "12a"; the error code covers no digits and
  // overflow.
  if (ec != std::errc() || end != value->data() + value->size())
    throw UsageError("--" + name + " must be a whole number");
  return n;
}

std::map<std::string, std::string> CliOptions::as_params() const {
  std::map<std::string, std::string> params;
  for (const auto& [name, value] : values_) {
    // For example, "stall-seconds" becomes "stall_seconds".
    std::string param = name;
    for (char& c : param)
      if (c == '-') c = '_';
    params[param] = value;
  }
  return params;
}

}  // namespace orvane::portal_sim
