// debug.php: the portal's self-report for the agent's server test, with the user that the
// optional uid and key identify.
#include "portal_service.h"

namespace orvane::portal_sim {

// Failures are told in the body: each outcome, a StoreError included, goes out with status 200, so
// a caller must read `ok`, `db` and `auth`.
SimResponse PortalService::debug_unfaulted(const SimRequest& request) {
  // An absent parameter reads as an empty string, so "uid=" and no uid at all take the same early
  // return.
  auto param = [&](const char* name) {
    auto it = request.query.find(name);
    return it == request.query.end() ? std::string() : it->second;
  };
  nlohmann::ordered_json reply = {{"ok", true},    {"php_version", "8.2-sim"},
                                  {"db", true},    {"aes_gcm", true},
                                  {"auth", false}, {"warnings", nlohmann::ordered_json::array()}};
  const std::string uid = param("uid");
  const std::string key = param("key");
  if (uid.empty() || key.empty()) {
    reply["auth_error"] = "uid and key not given";
    return SimResponse::json(200, reply);
  }
  try {
    auto company = company_for(uid, key);
    // An unknown company and a company without a user row get the same answer.
    auto user = company ? store_.user_by_id(company->user_id) : std::nullopt;
    if (!user) {
      reply["auth_error"] = "Invalid credentials";
      return SimResponse::json(200, reply);
    }
    reply["auth"] = true;
    reply["user"] = {{"name", user->name}, {"plan", user->plan}, {"status", user->status}};
  } catch (const StoreError& e) {
    // Both lookups come before `auth` is set, so it is still false here.
    reply["db"] = false;
    reply["ok"] = false;
    reply["auth_error"] = std::string("Storage failed: ") + e.what();
  }
  return SimResponse::json(200, reply);
}

}  // namespace orvane::portal_sim
