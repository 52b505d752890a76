/*
 * Plays the server end of Tally's HTTP exchange: export requests are answered from companies held
 * in memory, and control requests change those companies or the faults put into the replies. An
 * export copies the faults and picks its company snapshots under the mutex, then renders and
 * delivers after releasing it, so a slow reply does not hold up other requests. A control request
 * keeps the mutex from its action to its reply. The private helpers do not lock: they count on
 * their caller holding the mutex, which is not recursive.
 */
#include "server.h"

#include <charconv>
#include <nlohmann/json.hpp>
#include <type_traits>

#include "export_request.h"

namespace orvane::sim {
namespace {

// A bad control request; the text goes back to the caller with status 400.
struct ControlError {
  int status;
  std::string text;
};

// Tests presence only: a parameter sent with an empty value passes and comes back as an empty
// string.
std::string required_param(const httplib::Request& request, const char* name) {
  if (!request.has_param(name))
    throw ControlError{400, std::string("missing parameter '") + name + "'"};
  return request.get_param_value(name);
}

// The fallback serves only an absent parameter. One that is present must be a number from its
// first character to its last, so "12x", "" and "-3" all end in status 400.
template <typename Number>
Number number_param(const httplib::Request& request, const char* name, Number fallback) {
  if (!request.has_param(name)) return fallback;
  const std::string text = request.get_param_value(name);
  Number value{};
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  bool negative = false;
  // Signed types, double among them, need this test. For unsigned types from_chars accepts no
  // minus sign, so "-3" already fails there.
  if constexpr (std::is_signed_v<Number>) negative = value < 0;
  if (error != std::errc() || end != text.data() + text.size() || negative)
    throw ControlError{400, std::string("parameter '") + name + "' is not a number: " + text};
  return value;
}

// The request as received: "METHOD PATH", the header lines, a blank line, the body.
std::string recorded_request(const httplib::Request& request) {
  std::string text = request.method + " " + request.path + "\r\n";
  for (const auto& [name, value] : request.headers) {
    // httplib files the peer's addresses among the headers; they were never sent.
    if (name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" ||
        name == "LOCAL_PORT")
      continue;
    text += name + ": " + value + "\r\n";
  }
  // Each header line brought its own line end, so this one alone makes the blank line before the
  // body.
  return text + "\r\n" + request.body;
}

// The collection of the current company with its highest voucher ALTERID.
constexpr std::string_view ALT_VCH_ID_COLLECTION = "OVCoVch";

std::string unknown_collection(const std::string& id) {
  return render_line_error("Could not find Collection '" + id + "'");
}

// The lookup returns an optional, and only an empty one is refused: for "length" cut_mode_named
// gives an optional holding false, which passes. The fallback goes through the same lookup, so it
// has to be a valid name unless the caller has already made sure the parameter is there.
template <typename Named>
auto named_param(const httplib::Request& request, const char* name, std::string_view fallback,
                 Named named, std::string_view choices) {
  const std::string text =
      request.has_param(name) ? request.get_param_value(name) : std::string(fallback);
  const auto value = named(text);
  if (!value)
    throw ControlError{400, std::string(name) + " is " + std::string(choices) + ", not " + text};
  return *value;
}

// The result is the value for cut_closes: true when the cut reply is to close the connection.
std::optional<bool> cut_mode_named(std::string_view name) {
  if (name == "length") return false;
  if (name == "close") return true;
  return std::nullopt;
}

std::optional<AltVchIdReply> alt_vch_id_reply_named(std::string_view name) {
  if (name == "normal") return AltVchIdReply::normal;
  if (name == "missing") return AltVchIdReply::missing;
  if (name == "error") return AltVchIdReply::error;
  return std::nullopt;
}

// Inverse of alt_vch_id_reply_named, so the state shows the same words the control request
// accepts.
std::string_view alt_vch_id_reply_name(AltVchIdReply reply) {
  switch (reply) {
    case AltVchIdReply::normal:
      return "normal";
    case AltVchIdReply::missing:
      return "missing";
    case AltVchIdReply::error:
      return "error";
  }
  return "?";
}

}  // namespace

// The order given here matters later: a request that names no company gets the first open one.
TallySim::TallySim(std::vector<Company> companies, ReplyFaults faults) : faults_(faults) {
  for (auto& company : companies)
    companies_.push_back(std::make_shared<const Company>(std::move(company)));
}

// httplib tries handlers in the order they were registered, so /control has to come before the
// catch-all pattern, which would otherwise take POST /control as an export. The handlers keep this
// object's address, so it must outlive the server's use of them.
void TallySim::attach_to(httplib::Server& server) {
  auto control = [this](const httplib::Request& request, httplib::Response& response) {
    answer_control(request, response);
  };
  server.Get("/control", control);
  server.Post("/control", control);
  // A reply that ends with the connection says so alone: httplib would still offer keep-alive.
  server.set_post_routing_handler([](const httplib::Request&, httplib::Response& response) {
    if (response.get_header_value("Connection") == "close") response.headers.erase("Keep-Alive");
  });
  // Tally answers export requests on any path.
  server.Post(".*", [this](const httplib::Request& request, httplib::Response& response) {
    answer_export(request, response);
  });
}

// A closed company is passed over even when its name matches, so the result is null both for an
// unknown name and for a company that is not loaded.
std::shared_ptr<const Company> TallySim::open_company(
    const std::optional<std::string>& name) const {
  for (const auto& company : companies_) {
    if (!company->open) continue;
    // Without the variable Tally exports from the company that is active, the first one here.
    if (!name || company->name == *name) return company;
  }
  return nullptr;
}

std::vector<std::shared_ptr<const Company>> TallySim::open_companies() const {
  std::vector<std::shared_ptr<const Company>> open;
  for (const auto& company : companies_)
    if (company->open) open.push_back(company);
  return open;
}

void TallySim::answer_export(const httplib::Request& request, httplib::Response& response) {
  // Parsing needs no shared state, so it is done before the mutex is taken.
  const ExportRequest wanted = read_export_request(request.body);
  ReplyFaults faults;
  std::shared_ptr<const Company> company;
  std::vector<std::shared_ptr<const Company>> listed;
  {
    // Recording and counting come before any fault is applied, so requests that are made to fail
    // still show up in the counters and in last-request.
    std::lock_guard lock(mutex_);
    last_request_ = recorded_request(request);
    ++export_requests_;
    ++requests_by_collection_[wanted.collection];
    faults = faults_;
    // The shared pointer keeps this snapshot alive and unchanged even if a control request swaps
    // in a new one while the reply is being built.
    company = open_company(wanted.company);
    if (wanted.collection == "OVCo") listed = open_companies();
  }
  // Zero means no failure. This fault wins over all the others, as nothing below it runs.
  if (faults.fail_status != 0) {
    response.status = faults.fail_status;
    response.set_content("tally-sim: failing on purpose\n", "text/plain");
    return;
  }
  const std::string& id = wanted.collection;
  // Checked ahead of the ID and company branches, so a foreign body also replaces replies that
  // would have been an error or an empty collection.
  if (faults.body != ForeignBody::none && is_of_kind(id, faults.body_target)) {
    deliver_foreign_body(response, faults.body);
  } else if (id == "OVCo") {
    // The renderer takes plain pointers; listed holds the owners until the reply is done.
    std::vector<const Company*> open;
    for (const auto& c : listed) open.push_back(c.get());
    deliver_reply(response, render_company_list(open), faults);
  } else if (id == ALT_VCH_ID_COLLECTION) {
    // The company may be null here, as this branch comes before the check for it. The error
    // setting answers exactly as for an ID that does not exist, and the flag is true only for the
    // normal setting.
    deliver_reply(
        response,
        faults.altvchid == AltVchIdReply::error
            ? unknown_collection(id)
            : render_company_alt_vch_id(company.get(), faults.altvchid == AltVchIdReply::normal),
        faults);
  } else if (id != "OVLed" && id != "OVStk" && id != "OVAllVch") {
    // Comes before the company check so that an unknown ID is reported as such even when no
    // company is open.
    deliver_reply(response, unknown_collection(id), faults);
  } else if (!company) {
    // A known collection without an open company is an empty result, not an error.
    deliver_reply(response, render_empty_collection(), faults);
  } else if (id == "OVLed") {
    deliver_reply(response, render_ledgers(*company), faults);
  } else if (id == "OVStk") {
    deliver_reply(response, render_stock_items(*company), faults);
  } else if (!faults.voucher_error.empty()) {
    // Only OVAllVch gets this far, so the configured error leaves ledgers and stock items
    // untouched.
    deliver_reply(response, render_line_error(faults.voucher_error), faults);
  } else {
    deliver_voucher_reply(response, company, wanted.above.value_or(0), faults);
  }
}

// Returns the slot in companies_, not the company, so that callers can put a new snapshot in it.
// Closed companies are found too, unlike in open_company, or they could not be opened again.
std::shared_ptr<const Company>* TallySim::company_named(const std::string& name) {
  for (auto& company : companies_)
    if (company->name == name) return &company;
  return nullptr;
}

bool TallySim::change_company(const std::string& name,
                              const std::function<void(Company&)>& change) {
  auto* company = company_named(name);
  if (!company) return false;
  // The change works on a private copy and the slot is set last. Exports under way keep the old
  // snapshot, and if the change throws, the old one stays in place.
  auto changed = std::make_shared<Company>(**company);
  change(*changed);
  *company = std::move(changed);
  return true;
}

// The name is taken as given, blanks and all, as Tally keeps it; its backup goes with it.
void TallySim::rename_company(const std::string& name, const std::string& to) {
  if (to.empty()) throw ControlError{400, "a company needs a name"};
  // Names are the key for lookups and backups, so they must not collide. Renaming a company to its
  // present name is refused here as well.
  if (company_named(to)) throw ControlError{409, "a company named '" + to + "' exists"};
  if (!change_company(name, [&](Company& company) { company.name = to; }))
    throw ControlError{404, "no company named '" + name + "'"};
  // Taking the entry out of the map frees the old name. The snapshot in it is const, so the new
  // name goes into a copy; without that, a later restore would bring the old name back.
  if (const auto backup = backups_.extract(name)) {
    auto renamed = std::make_shared<Company>(*backup.mapped());
    renamed->name = to;
    backups_[to] = std::move(renamed);
  }
}

void TallySim::back_up_or_restore(const std::string& action, const std::string& name) {
  auto* company = company_named(name);
  if (!company) throw ControlError{404, "no company named '" + name + "'"};
  if (action == "backup") {
    backups_[name] = *company;  // the snapshot is never changed, only replaced
    return;
  }
  const auto backup = backups_.find(name);
  if (backup == backups_.end()) throw ControlError{409, "no backup of '" + name + "' to restore"};
  // A copy, because the fields below differ from the backup. The backup stays in the map and can
  // be restored again.
  auto restored = std::make_shared<Company>(*backup->second);
  // Restoring the data leaves the company loaded or not as it is. The edits after it give other
  // vouchers new ALTERIDs than the lost edits did, and additions are other vouchers, while the
  // numbers (ALTERIDs, MASTERIDs) run on from the restored counter.
  const Company& now = **company;
  // These come from the present company, not the backup. With edit_rounds 2 and restores 0 in the
  // backup, and 5 and 1 now, the result has 5 and 2, so a second restore of the same backup still
  // differs from the first. They are read before the slot is replaced, since that may free what
  // now refers to.
  restored->open = now.open;
  restored->edit_rounds = now.edit_rounds;
  restored->restores = now.restores + 1;
  *company = std::move(restored);
}

// Without a backup the state shows null in place of the object.
nlohmann::json TallySim::backup_json(const std::string& name) const {
  const auto backup = backups_.find(name);
  if (backup == backups_.end()) return nullptr;
  return {{"vouchers", backup->second->vouchers.size()},
          {"max_alter_id", backup->second->max_alter_id},
          {"max_voucher_alter_id", max_voucher_alter_id(*backup->second)}};
}

std::string TallySim::state_json() const {
  nlohmann::json companies = nlohmann::json::array();
  for (const auto& company : companies_) {
    companies.push_back({{"name", company->name},
                         {"guid", company->guid},
                         {"open", company->open},
                         {"ledgers", company->ledgers.size()},
                         {"stock_items", company->stock_items.size()},
                         {"vouchers", company->vouchers.size()},
                         {"max_alter_id", company->max_alter_id},
                         {"max_voucher_alter_id", max_voucher_alter_id(*company)},
                         {"backup", backup_json(company->name)}});
  }
  const VoucherTextFaults& text = faults_.voucher_text;
  nlohmann::json faults = {{"encoding", reply_encoding_name(faults_.encoding)},
                           {"fail_status", faults_.fail_status},
                           {"drop_fraction", faults_.drop_fraction},
                           {"stall_seconds", faults_.stall_seconds},
                           {"stall_after", faults_.stall_after},
                           {"trickle_seconds", faults_.trickle_seconds},
                           {"trickle_pause", faults_.trickle_pause},
                           {"stray_alterid", text.stray_alterid},
                           {"last_closer", text.last_closer},
                           {"voucher_error", faults_.voucher_error},
                           {"body", foreign_body_name(faults_.body)},
                           {"body_target", export_kind_name(faults_.body_target)},
                           {"cut_after", text.cut_after},
                           {"cut_mode", faults_.cut_closes ? "close" : "length"},
                           {"line_error_after", text.line_error_after},
                           {"line_error_text", text.line_error_text},
                           {"altvchid", alt_vch_id_reply_name(faults_.altvchid)}};
  nlohmann::json state = {{"companies", companies},
                          {"faults", faults},
                          {"export_requests", export_requests_},
                          {"requests_by_collection", requests_by_collection_}};
  // Names and texts can arrive with bytes that are not valid UTF-8, on which dump would throw by
  // default; the replace handler puts a substitute character there instead.
  return state.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

// Actions that succeed fall through to one shared reply with the full state, built under the same
// lock as the change, so it shows that change and no later one. Only last-request returns early,
// with plain text.
void TallySim::answer_control(const httplib::Request& request, httplib::Response& response) {
  try {
    const std::string action = required_param(request, "action");
    std::lock_guard lock(mutex_);
    if (action == "last-request") {
      response.set_content(last_request_, "text/plain; charset=utf-8");
      return;
    }
    if (action == "reset") {
      // Clears the faults given to the constructor too, but leaves companies, backups and counters
      // as they are.
      faults_ = ReplyFaults{};
    } else if (action == "encoding") {
      // Called for its exception alone: a missing value is then reported as missing rather than as
      // a wrong name.
      required_param(request, "value");
      faults_.encoding = named_param(request, "value", "", reply_encoding_named,
                                     "utf-8, windows-1252, utf-16 or utf-16-nobom");
    } else if (action == "fail") {
      // Without a status the failure is 500; status=0 switches it off again.
      faults_.fail_status = number_param(request, "status", 500);
    } else if (action == "drop") {
      faults_.drop_fraction = number_param(request, "fraction", 0.5);
    } else if (action == "stall") {
      faults_.stall_seconds = number_param(request, "seconds", 0.0);
      // The type is spelled out because the literal 0 would make number_param deduce int.
      faults_.stall_after = number_param<std::size_t>(request, "after", 0);
    } else if (action == "trickle") {
      faults_.trickle_seconds = number_param(request, "seconds", 0.0);
      // The floor keeps the pause above zero: pause=0 becomes 0.001.
      faults_.trickle_pause = std::max(0.001, number_param(request, "pause", 0.25));
    } else if (action == "stray-alterid") {
      faults_.voucher_text.stray_alterid = number_param<std::uint64_t>(request, "value", 0);
    } else if (action == "last-closer") {
      faults_.voucher_text.last_closer = required_param(request, "value");
    } else if (action == "voucher-error") {
      // An empty value is allowed and turns the fault off, as answer_export tests for an empty
      // text.
      faults_.voucher_error = required_param(request, "value");
    } else if (action == "body") {
      required_param(request, "value");
      faults_.body = named_param(request, "value", "", foreign_body_named,
                                 "blank, response, html, gzip, empty-envelope or long-envelope");
      faults_.body_target = named_param(request, "target", "vouchers", export_kind_named,
                                        "vouchers, ledgers, stock, companies or all");
    } else if (action == "cut-after") {
      // Both a missing and an empty count clear the cut. The empty one has to be caught here,
      // since number_param would refuse it.
      const bool cleared = request.get_param_value("vouchers").empty();
      faults_.voucher_text.cut_after =
          cleared ? 0 : number_param<std::size_t>(request, "vouchers", 0);
      faults_.cut_closes =
          named_param(request, "mode", "length", cut_mode_named, "length or close");
    } else if (action == "line-error-after") {
      const auto after = number_param<std::size_t>(request, "vouchers", 0);
      // A count above zero needs a text. If it is missing, the exception leaves both fields as
      // they were; a count of zero clears both.
      faults_.voucher_text.line_error_text = after == 0 ? "" : required_param(request, "text");
      faults_.voucher_text.line_error_after = after;
    } else if (action == "altvchid") {
      faults_.altvchid = named_param(request, "value", "normal", alt_vch_id_reply_named,
                                     "normal, missing or error");
    } else if (action == "rename") {
      rename_company(required_param(request, "company"), required_param(request, "to"));
    } else if (action == "backup" || action == "restore") {
      back_up_or_restore(action, required_param(request, "company"));
    } else if (action == "open" || action == "close" || action == "edit" || action == "add") {
      const std::string name = required_param(request, "company");
      // Read for open and close as well, which do not use it, so a malformed count is refused
      // there too.
      const auto count = number_param<unsigned>(request, "count", 1);
      // Runs on the copy made by change_company; exactly one of the four tests matches.
      const bool found = change_company(name, [&](Company& company) {
        if (action == "open") company.open = true;
        if (action == "close") company.open = false;
        if (action == "edit") edit_vouchers(company, count);
        if (action == "add") add_vouchers(company, count);
      });
      if (!found) throw ControlError{404, "no company named '" + name + "'"};
    } else if (action != "state") {
      // The action "state" changes nothing and goes straight on to the reply below.
      throw ControlError{400, "unknown action '" + action + "'"};
    }
    response.set_content(state_json(), "application/json");
  } catch (const ControlError& error) {
    response.status = error.status;
    response.set_content(error.text + "\n", "text/plain; charset=utf-8");
  }
}

}  // namespace orvane::sim
