#pragma once
// The simulated portal's endpoints as plain functions of a request, so that tests can drive
// them without sockets; the HTTP front end only moves bytes in and out.
#include <functional>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "fault_plan.h"
#include "portal_store.h"

namespace orvane::portal_sim {

struct SimRequest {
  std::string content_type;
  std::string body;
  std::map<std::string, std::string> query;
};

struct SimResponse {
  enum class Delivery { normal, close, truncate };
  int status = 200;
  std::string content_type = "application/json";
  std::string body;
  Delivery delivery = Delivery::normal;

  static SimResponse json(int status, const nlohmann::ordered_json& value);
  static SimResponse failure(int status, const std::string& error);
};

// JSON text that never throws: invalid UTF-8 in stored names becomes U+FFFD.
std::string json_text(const nlohmann::ordered_json& value);

class PortalService {
 public:
  PortalService(PortalStore& store, FaultPlan& faults) : store_(store), faults_(faults) {}

  SimResponse ingest(const SimRequest& request);     // POST ingest.php
  SimResponse companies(const SimRequest& request);  // POST agent_companies.php
  SimResponse debug(const SimRequest& request);      // GET debug.php
  SimResponse control(const SimRequest& request);    // POST /control
  SimResponse state(const SimRequest& request);      // GET /control/state

 private:
  // How many of the records sent an upload misses on purpose (short-save, short-fetch), or
  // leaves out of `saved` because it held them as sent (changed-counts).
  enum class Shortfall { none, save, fetch, unchanged };

  SimResponse with_faults(Endpoint endpoint, const std::function<SimResponse()>& answer);
  SimResponse with_fault(const std::optional<FaultRule>& fault,
                         const std::function<SimResponse()>& answer);
  SimResponse ingest_unfaulted(const SimRequest& request, Shortfall shortfall);
  SimResponse companies_unfaulted(const SimRequest& request);
  SimResponse debug_unfaulted(const SimRequest& request);
  SimResponse discover(const User& user, const std::string& companies_json);
  SimResponse list(const User& user);
  // The company whose upload credentials these are, checked in constant time.
  std::optional<Company> company_for(const std::string& uid, const std::string& key);

  PortalStore& store_;
  FaultPlan& faults_;
};

}  // namespace orvane::portal_sim
