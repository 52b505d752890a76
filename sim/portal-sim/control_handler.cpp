// The test-only control surface: change the fault rules live and read back what is stored.
#include "fault_rule_params.h"
#include "form_parsing.h"
#include "portal_service.h"
#include "sim_text.h"
#include "store_report.h"

namespace orvane::portal_sim {
namespace {

// Query parameters, overridden by an urlencoded body's fields.
std::map<std::string, std::string> control_params(const SimRequest& request) {
  auto params = request.query;
  std::string_view type = request.content_type;
  // Parameters such as "; charset=utf-8" are cut off first; without a semicolon the whole type is
  // compared.
  if (sim_text::iequals(sim_text::trim(type.substr(0, type.find(';'))),
                        "application/x-www-form-urlencoded")) {
    FormFields form = parse_urlencoded(request.body);
    // Of a field repeated in the body, the last one counts.
    for (const auto& field : form.all()) params[field.name] = field.value;
  }
  return params;
}

}  // namespace

SimResponse PortalService::control(const SimRequest& request) {
  try {
    auto params = control_params(request);
    // The mere presence of "clear" is enough, whatever its value, and any rule sent along with it
    // is ignored.
    if (params.count("clear")) {
      faults_.clear_all();
    } else {
      // A bad rule throws here, before the install, so the faults in force stay as they were.
      TargetedRule targeted = parse_fault_rule(params);
      faults_.install(targeted.endpoint, targeted.rule);
    }
    // Read after the change, so the reply shows the rules now in force.
    return SimResponse::json(200, {{"ok", true}, {"faults", faults_.state()}});
  } catch (const std::invalid_argument& e) {
    return SimResponse::failure(400, e.what());
  } catch (const FormError& e) {
    return SimResponse::failure(400, e.what());
  }
}

SimResponse PortalService::state(const SimRequest& request) {
  try {
    auto it = request.query.find("vouchers");
    // Only the exact value "1" asks for vouchers; "true" does not.
    bool with_vouchers = it != request.query.end() && it->second == "1";
    nlohmann::ordered_json report = store_report(store_, with_vouchers);
    report["ok"] = true;
    report["faults"] = faults_.state();
    return SimResponse::json(200, report);
  } catch (const StoreError& e) {
    // A store failure becomes a 500 reply instead of leaving the handler as an exception.
    return SimResponse::failure(500, std::string("Storage failed: ") + e.what());
  }
}

}  // namespace orvane::portal_sim
