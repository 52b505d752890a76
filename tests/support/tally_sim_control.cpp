/*
 * Sends one action to a running tally-sim as a POST whose action and parameters travel
 * form-encoded in the query string, with no request body.
 */
#include "support/tally_sim_control.h"

#include <stdexcept>

#include "app/http/http_exchange.h"
#include "portal/portal_registry.h"

namespace orvane::test {

std::string tally_sim_control(const SimProcess& sim, const std::string& action,
                              const std::vector<std::pair<std::string, std::string>>& params) {
  HttpRequest request;
  request.method = "POST";
  FormFields query = {{"action", action}};
  query.insert(query.end(), params.begin(), params.end());
  request.url = sim.url() + "/control?" + form_urlencode(query);
  request.wait_timeout = std::chrono::seconds(30);
  HttpResponse response = http_exchange(request);
  // Any other status counts as a refusal, so callers such as tally_max_alterids() can parse the
  // body unchecked.
  if (response.status != 200)
    throw std::runtime_error("tally-sim refused " + action + ": " + response.body);
  return response.body;
}

}  // namespace orvane::test
