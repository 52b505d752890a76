/*
 * Keeps one fault rule and one request counter per endpoint, and decides for each counted request
 * whether the rule applies. Rules arrive through install, on_request counts and hands back a copy
 * of the rule on a hit, and state reports both as JSON. One mutex guards the slots and the
 * stopping flag, which stall waits on and stop_stalls sets. The name tables turn enum values into
 * text and back.
 */
#include "fault_plan.h"

#include <chrono>

namespace orvane::portal_sim {
namespace {

// Read in both directions, so a kind without a row here could not be chosen by name and would be
// reported as "?".
constexpr std::pair<FaultKind, const char*> kKindNames[] = {
    {FaultKind::none, "none"},
    {FaultKind::status, "status"},
    {FaultKind::text, "text"},
    {FaultKind::no_error, "no-error"},
    {FaultKind::stall, "stall"},
    {FaultKind::close, "close"},
    {FaultKind::truncate, "truncate"},
    {FaultKind::ok_text, "ok-text"},
    {FaultKind::deep, "deep"},
    {FaultKind::notice, "notice"},
    {FaultKind::short_save, "short-save"},
    {FaultKind::short_fetch, "short-fetch"},
    {FaultKind::changed_counts, "changed-counts"},
};

constexpr std::pair<Endpoint, const char*> kEndpointNames[] = {
    {Endpoint::ingest, "ingest"}, {Endpoint::companies, "companies"}, {Endpoint::debug, "debug"}};

}  // namespace

std::optional<Endpoint> endpoint_named(const std::string& name) {
  for (auto [endpoint, text] : kEndpointNames)
    if (name == text) return endpoint;
  return std::nullopt;
}

std::string endpoint_name(Endpoint endpoint) {
  for (auto [e, text] : kEndpointNames)
    if (e == endpoint) return text;
  return "?";
}

std::optional<FaultKind> fault_kind_named(const std::string& name) {
  for (auto [kind, text] : kKindNames)
    if (name == text) return kind;
  return std::nullopt;
}

std::string fault_kind_name(FaultKind kind) {
  for (auto [k, text] : kKindNames)
    if (k == kind) return text;
  return "?";
}

std::optional<FaultRule::Counts> counts_named(const std::string& name) {
  if (name == "number") return FaultRule::Counts::number;
  if (name == "text") return FaultRule::Counts::text;
  if (name == "unreadable") return FaultRule::Counts::unreadable;
  return std::nullopt;
}

std::string counts_name(FaultRule::Counts counts) {
  switch (counts) {
    case FaultRule::Counts::text:
      return "text";
    case FaultRule::Counts::unreadable:
      return "unreadable";
    case FaultRule::Counts::number:
      break;
  }
  return "number";
}

// The keys match the parameter names that parse_fault_rule reads.
nlohmann::ordered_json rule_json(const FaultRule& rule) {
  return {{"fault", fault_kind_name(rule.kind)},
          {"nth", rule.nth},
          {"every", rule.every},
          {"status", rule.status},
          {"error", rule.error},
          {"stall_seconds", rule.stall_seconds},
          {"depth", rule.depth},
          {"counts", counts_name(rule.counts)}};
}

void FaultPlan::install(Endpoint endpoint, const FaultRule& rule) {
  std::lock_guard lock(mutex_);
  // Replacing the whole slot sets the counter back to 0, so `nth` counts from the moment of
  // installation.
  slots_[endpoint] = Slot{rule, 0};
}

void FaultPlan::clear_all() {
  std::lock_guard lock(mutex_);
  slots_.clear();
}

std::optional<FaultRule> FaultPlan::on_request(Endpoint endpoint) {
  std::lock_guard lock(mutex_);
  // The lookup creates a slot on first use, so requests are counted, and shown by state, even with
  // no rule installed.
  Slot& slot = slots_[endpoint];
  int index = ++slot.seen;
  const FaultRule& rule = slot.rule;
  // A rule of kind none still matters when it changes how the counts are written.
  if (rule.kind == FaultKind::none && rule.counts == FaultRule::Counts::number) return std::nullopt;
  // With nth 3, requests 1 and 2 pass and request 3 is hit; request 4 is hit only if `every` is
  // set.
  bool hit = rule.every ? index >= rule.nth : index == rule.nth;
  if (!hit) return std::nullopt;
  return rule;
}

void FaultPlan::stall(double seconds) {
  std::unique_lock lock(mutex_);
  // Waiting releases the mutex, so other requests are still counted during a stall. The predicate
  // also ends the wait at once if stopping began earlier.
  wake_.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return stopping_; });
}

void FaultPlan::stop_stalls() {
  {
    std::lock_guard lock(mutex_);
    // Set under the mutex so that a stall between its check of the flag and its sleep cannot miss
    // the wake-up. Nothing resets it, so later stalls return immediately.
    stopping_ = true;
  }
  wake_.notify_all();
}

nlohmann::ordered_json FaultPlan::state() {
  std::lock_guard lock(mutex_);
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  for (const auto& [endpoint, slot] : slots_) {
    nlohmann::ordered_json entry = rule_json(slot.rule);
    entry["requests_seen"] = slot.seen;
    out[endpoint_name(endpoint)] = entry;
  }
  return out;
}

}  // namespace orvane::portal_sim
