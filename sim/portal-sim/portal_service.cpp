/*
 * Answers the portal's requests and, where a fault is scheduled, spoils the answer on purpose.
 * Each endpoint asks faults_ for its rule once per request and hands with_fault a callback holding
 * the real work; the rule's kind decides whether that work runs at all and what becomes of its
 * result. Ingest also turns some kinds into a Shortfall before the work starts, and may rewrite
 * the counts once it is done.
 */
#include "portal_service.h"

#include "alter_id_digits.h"
#include "credentials.h"

namespace orvane::portal_sim {

SimResponse SimResponse::json(int status, const nlohmann::ordered_json& value) {
  SimResponse response;
  response.status = status;
  response.body = json_text(value);
  return response;
}

SimResponse SimResponse::failure(int status, const std::string& error) {
  return json(status, {{"ok", false}, {"error", error}});
}

// The replace handler is what keeps dump from throwing on invalid UTF-8. An indent of -1 gives
// compact text on one line, and false leaves non-ASCII characters unescaped.
std::string json_text(const nlohmann::ordered_json& value) {
  return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

namespace {

// What a PHP front end prints before the script's own output when a notice is not suppressed.
constexpr const char* kPhpNotice =
    "\nNotice: Undefined index: plan in /var/www/orvane/api/agent_companies.php on line 42\n";

// {"ok":false,"error":[[...]]} with the arrays `depth` levels deep, written without building the
// value (a deep value is what the agent has to survive, not the simulator).
SimResponse deep_answer(int depth) {
  std::string body = R"({"ok":false,"error":)";
  body.append(static_cast<std::size_t>(depth), '[');
  body.append(static_cast<std::size_t>(depth), ']');
  body.push_back('}');
  return SimResponse{.status = 200, .body = std::move(body)};
}

// The answer with its numeric `saved` and `fetched` written as texts, as a PHP script that
// echoes database strings does, or as a text that holds no number.
SimResponse with_counts_as(FaultRule::Counts form, SimResponse response) {
  if (form == FaultRule::Counts::number) return response;
  // Parsing is told not to throw, so a body that is not JSON, such as one with the PHP notice in
  // front or the empty one of a closed connection, goes back unchanged.
  auto value = nlohmann::ordered_json::parse(response.body, nullptr, false);
  if (!value.is_object()) return response;
  for (const char* member : {"saved", "fetched"}) {
    if (!value.contains(member) || !value[member].is_number()) continue;
    value[member] = form == FaultRule::Counts::text ? value[member].dump() : "n/a";
  }
  response.body = json_text(value);
  return response;
}

}  // namespace

SimResponse PortalService::with_faults(Endpoint endpoint,
                                       const std::function<SimResponse()>& answer) {
  return with_fault(faults_.on_request(endpoint), answer);
}

SimResponse PortalService::with_fault(const std::optional<FaultRule>& fault,
                                      const std::function<SimResponse()>& answer) {
  if (!fault) return answer();
  SimResponse response;
  switch (fault->kind) {
    case FaultKind::none:
    case FaultKind::short_save:  // the answer itself falls short
    case FaultKind::short_fetch:
    case FaultKind::changed_counts:
      return answer();
    case FaultKind::status:
      // The callback is not run for this kind, so the store keeps no trace of the request.
      return SimResponse::failure(fault->status, fault->error);
    case FaultKind::text:
      return SimResponse{.status = 200, .content_type = "text/plain", .body = "OK"};
    case FaultKind::no_error:
      return SimResponse::json(200, {{"ok", false}});
    case FaultKind::ok_text:
      return SimResponse::json(200, {{"ok", "false"}, {"error", "quota exceeded, batch rejected"}});
    case FaultKind::deep:
      return deep_answer(fault->depth);
    case FaultKind::notice:
      // The real work is done first: an upload is stored although its answer no longer parses as
      // JSON.
      response = answer();
      response.body.insert(0, kPhpNotice);
      return response;
    case FaultKind::stall:
      // The wait comes before the work, so the request changes nothing in the store until it is
      // over.
      faults_.stall(fault->stall_seconds);
      return answer();
    case FaultKind::close:
      response.delivery = SimResponse::Delivery::close;
      return response;
    case FaultKind::truncate:
      response = SimResponse::json(200, {{"ok", true}, {"saved", 0}, {"fetched", 0}});
      response.delivery = SimResponse::Delivery::truncate;
      return response;
  }
  // Reached only by a kind that no case names; the request is then answered as if unfaulted.
  return answer();
}

std::optional<Company> PortalService::company_for(const std::string& uid, const std::string& key) {
  auto digits = canonical_digits(uid);
  // An empty key is refused before the lookup, so a company stored without an api_key cannot be
  // matched by sending none.
  if (!digits || key.empty()) return std::nullopt;
  auto id = digits_as_int64(*digits);
  if (!id) return std::nullopt;
  auto company = store_.company_by_id(*id);
  if (!company || !constant_time_equal(company->api_key, key)) return std::nullopt;
  return company;
}

SimResponse PortalService::ingest(const SimRequest& request) {
  // The rule is fetched here and not through with_faults, because the shortfall must be known
  // before the answer is made. Asking twice would consult the plan twice for one request.
  const auto fault = faults_.on_request(Endpoint::ingest);
  Shortfall shortfall = Shortfall::none;
  if (fault && fault->kind == FaultKind::short_save) shortfall = Shortfall::save;
  if (fault && fault->kind == FaultKind::short_fetch) shortfall = Shortfall::fetch;
  if (fault && fault->kind == FaultKind::changed_counts) shortfall = Shortfall::unchanged;
  SimResponse response = with_fault(fault, [&] { return ingest_unfaulted(request, shortfall); });
  return fault ? with_counts_as(fault->counts, std::move(response)) : response;
}

SimResponse PortalService::companies(const SimRequest& request) {
  return with_faults(Endpoint::companies, [&] { return companies_unfaulted(request); });
}

SimResponse PortalService::debug(const SimRequest& request) {
  return with_faults(Endpoint::debug, [&] { return debug_unfaulted(request); });
}

}  // namespace orvane::portal_sim
