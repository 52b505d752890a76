#pragma once
// "--name value" options and bare "--flag"s after the subcommand.
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace orvane::portal_sim {

class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class CliOptions {
 public:
  // `flags` names the options that take no value; every other option takes the next argument.
  CliOptions(const std::vector<std::string>& args, const std::set<std::string>& flags);

  bool has(const std::string& name) const { return values_.count(name) != 0; }
  std::optional<std::string> get(const std::string& name) const;
  std::string required(const std::string& name) const;
  long long number(const std::string& name, long long fallback) const;
  // The options as parameter names with "-" turned into "_" (for the fault rule).
  std::map<std::string, std::string> as_params() const;

 private:
  std::map<std::string, std::string> values_;
};

}  // namespace orvane::portal_sim
