/*
 * Turns a map of named texts into an endpoint and a fault rule, or throws std::invalid_argument at
 * the first parameter it rejects. The helpers supply the default for an absent parameter and parse
 * the text of a present one, while enum names go through the lookups of the fault plan. Nothing is
 * installed here; the caller gets the finished rule.
 */
#include "fault_rule_params.h"

#include <charconv>

namespace orvane::portal_sim {
namespace {

template <typename Number>
Number number_param(const std::map<std::string, std::string>& params, const std::string& name,
                    Number fallback, Number low, Number high) {
  auto it = params.find(name);
  if (it == params.end()) return fallback;
  Number value{};
  const std::string& text = it->second;
  // from_chars skips no leading spaces and takes no plus sign. Comparing `end` with the end of the
  // text also rejects trailing characters, so "5x" fails although 5 was read, and an empty text
  // fails through `ec`.
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < low || value > high)
    throw std::invalid_argument("Invalid value for " + name + ": " + text);
  return value;
}

bool flag_param(const std::map<std::string, std::string>& params, const std::string& name) {
  auto it = params.find(name);
  if (it == params.end()) return false;
  // A bare flag arrives with an empty value and counts as set; an absent one is false.
  if (it->second.empty() || it->second == "1" || it->second == "true") return true;
  if (it->second == "0" || it->second == "false") return false;
  throw std::invalid_argument("Invalid value for " + name + ": " + it->second);
}

}  // namespace

TargetedRule parse_fault_rule(const std::map<std::string, std::string>& params) {
  TargetedRule out;
  if (auto it = params.find("target"); it != params.end()) {
    auto endpoint = endpoint_named(it->second);
    if (!endpoint) throw std::invalid_argument("Unknown target: " + it->second);
    out.endpoint = *endpoint;
  }
  auto kind_it = params.find("fault");
  if (kind_it == params.end()) throw std::invalid_argument("Missing fault");
  auto kind = fault_kind_named(kind_it->second);
  if (!kind) throw std::invalid_argument("Unknown fault: " + kind_it->second);
  FaultRule& rule = out.rule;
  rule.kind = *kind;
  // Giving `counts` at all, even as "number", ties the rule to uploads.
  const bool upload_only = rule.kind == FaultKind::short_save ||
                           rule.kind == FaultKind::short_fetch ||
                           rule.kind == FaultKind::changed_counts || params.count("counts") > 0;
  // Without a target the endpoint is still its default, ingest, so an upload fault needs no
  // explicit target.
  if (upload_only && out.endpoint != Endpoint::ingest)
    throw std::invalid_argument("Fault " + kind_it->second + " is for target ingest only");
  // The literals are int, so a text too large for int is refused by from_chars before the range is
  // checked.
  rule.nth = number_param(params, "nth", 1, 1, 1'000'000'000);
  rule.every = flag_param(params, "every");
  rule.status = number_param(params, "status", 500, 100, 599);
  if (auto it = params.find("error"); it != params.end()) rule.error = it->second;
  rule.stall_seconds = number_param(params, "stall_seconds", 5.0, 0.0, 3600.0);
  rule.depth = number_param(params, "depth", 70'000, 1, 10'000'000);
  if (auto it = params.find("counts"); it != params.end()) {
    const auto counts = counts_named(it->second);
    if (!counts) throw std::invalid_argument("Unknown counts: " + it->second);
    rule.counts = *counts;
  }
  return out;
}

}  // namespace orvane::portal_sim
