#pragma once
// Faults the simulated portal can be told to show, per endpoint: fail the Nth request (or every
// request from the Nth on) with a status and JSON error, answer plain text, answer {"ok": false}
// or {"ok": "false", ...}, answer JSON nested very deep, put a PHP notice before the real answer,
// stall before answering, drop the connection, store fewer vouchers than were sent, or count
// them in another way (as texts, only the changed ones). Set at
// start-up or changed live; counting starts again whenever a rule is installed.
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace orvane::portal_sim {

enum class Endpoint { ingest, companies, debug };

enum class FaultKind {
  none,
  status,    // the given HTTP status with {"ok": false, "error": text}
  text,      // 200 with the plain text "OK"
  no_error,  // 200 with {"ok": false} and no error member
  stall,     // wait, then answer normally
  close,     // close the connection without any answer
  truncate,  // status line and headers, then part of the body, then close
  ok_text,   // 200 with {"ok": "false", "error": "quota exceeded, batch rejected"}
  deep,      // 200 with {"ok": false, "error": [[[...]]]}, the arrays `depth` levels deep
  notice,    // the request is served, and a PHP notice line goes before its answer
  // Uploads only: the last voucher block sent is not stored, yet counted among those read ...
  short_save,
  // ... or not even read: the portal sees one block fewer than was sent.
  short_fetch,
  // Uploads only: `saved` counts only the vouchers added or changed, not those it held as sent.
  changed_counts,
};

struct FaultRule {
  FaultKind kind = FaultKind::none;
  int nth = 1;         // the first request that fails, counting from 1
  bool every = false;  // every request from the nth on, not just the nth
  int status = 500;
  std::string error = "Injected failure";
  double stall_seconds = 5;
  int depth = 70'000;  // for deep
  // Uploads only: how the answer writes `saved` and `fetched`: as numbers, as texts ("199"),
  // or as a text that holds no number ("n/a").
  enum class Counts { number, text, unreadable };
  Counts counts = Counts::number;
};

std::optional<Endpoint> endpoint_named(const std::string& name);
std::string endpoint_name(Endpoint endpoint);
std::optional<FaultKind> fault_kind_named(const std::string& name);
std::string fault_kind_name(FaultKind kind);
std::optional<FaultRule::Counts> counts_named(const std::string& name);
std::string counts_name(FaultRule::Counts counts);
nlohmann::ordered_json rule_json(const FaultRule& rule);

class FaultPlan {
 public:
  void install(Endpoint endpoint, const FaultRule& rule);
  void clear_all();

  // Counts one request to the endpoint and returns the fault it must show, if any.
  std::optional<FaultRule> on_request(Endpoint endpoint);

  // Sleeps up to the given time; returns early once the server is stopping.
  void stall(double seconds);
  void stop_stalls();

  nlohmann::ordered_json state();

 private:
  struct Slot {
    FaultRule rule;
    int seen = 0;
  };
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::map<Endpoint, Slot> slots_;
};

}  // namespace orvane::portal_sim
