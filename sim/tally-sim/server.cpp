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

std::string required_param(const httplib::Request& request, const char* name) {
  if (!request.has_param(name))
    throw ControlError{400, std::string("missing parameter '") + name + "'"};
  return request.get_param_value(name);
}

template <typename Number>
Number number_param(const httplib::Request& request, const char* name, Number fallback) {
  if (!request.has_param(name)) return fallback;
  const std::string text = request.get_param_value(name);
  Number value{};
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  bool negative = false;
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
  return text + "\r\n" + request.body;
}

std::uint64_t max_voucher_alter_id(const Company& company) {
  std::uint64_t max = 0;
  for (const Voucher& voucher : company.vouchers) max = std::max(max, voucher.alter_id);
  return max;
}

}  // namespace

TallySim::TallySim(std::vector<Company> companies, ReplyFaults faults) : faults_(faults) {
  for (auto& company : companies)
    companies_.push_back(std::make_shared<const Company>(std::move(company)));
}

void TallySim::attach_to(httplib::Server& server) {
  auto control = [this](const httplib::Request& request, httplib::Response& response) {
    answer_control(request, response);
  };
  server.Get("/control", control);
  server.Post("/control", control);
  // Tally answers export requests on any path.
  server.Post(".*", [this](const httplib::Request& request, httplib::Response& response) {
    answer_export(request, response);
  });
}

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
  const ExportRequest wanted = read_export_request(request.body);
  ReplyFaults faults;
  std::shared_ptr<const Company> company;
  std::vector<std::shared_ptr<const Company>> listed;
  {
    std::lock_guard lock(mutex_);
    last_request_ = recorded_request(request);
    ++export_requests_;
    faults = faults_;
    company = open_company(wanted.company);
    if (wanted.collection == "OVCo") listed = open_companies();
  }
  if (faults.fail_status != 0) {
    response.status = faults.fail_status;
    response.set_content("tally-sim: failing on purpose\n", "text/plain");
    return;
  }
  const std::string& id = wanted.collection;
  if (id == "OVCo") {
    std::vector<const Company*> open;
    for (const auto& c : listed) open.push_back(c.get());
    deliver_reply(response, render_company_list(open), faults);
  } else if (id != "OVLed" && id != "OVStk" && id != "OVAllVch") {
    deliver_reply(response, render_line_error("Could not find Collection '" + id + "'"), faults);
  } else if (!company) {
    deliver_reply(response, render_empty_collection(), faults);
  } else if (id == "OVLed") {
    deliver_reply(response, render_ledgers(*company), faults);
  } else if (id == "OVStk") {
    deliver_reply(response, render_stock_items(*company), faults);
  } else if (!faults.voucher_error.empty()) {
    deliver_reply(response, render_line_error(faults.voucher_error), faults);
  } else {
    deliver_voucher_reply(response, company, wanted.above.value_or(AlterId()), faults);
  }
}

bool TallySim::change_company(const std::string& name,
                              const std::function<void(Company&)>& change) {
  for (auto& company : companies_) {
    if (company->name != name) continue;
    auto changed = std::make_shared<Company>(*company);
    change(*changed);
    company = std::move(changed);
    return true;
  }
  return false;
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
                         {"max_voucher_alter_id", max_voucher_alter_id(*company)}});
  }
  nlohmann::json faults = {{"encoding", faults_.windows1252 ? "windows-1252" : "utf-8"},
                           {"fail_status", faults_.fail_status},
                           {"drop_fraction", faults_.drop_fraction},
                           {"stall_seconds", faults_.stall_seconds},
                           {"stall_after", faults_.stall_after},
                           {"trickle_seconds", faults_.trickle_seconds},
                           {"trickle_pause", faults_.trickle_pause},
                           {"stray_alterid", faults_.voucher_text.stray_alterid},
                           {"last_closer", faults_.voucher_text.last_closer},
                           {"voucher_error", faults_.voucher_error}};
  nlohmann::json state = {
      {"companies", companies}, {"faults", faults}, {"export_requests", export_requests_}};
  return state.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

void TallySim::answer_control(const httplib::Request& request, httplib::Response& response) {
  try {
    const std::string action = required_param(request, "action");
    std::lock_guard lock(mutex_);
    if (action == "last-request") {
      response.set_content(last_request_, "text/plain; charset=utf-8");
      return;
    }
    if (action == "reset") {
      faults_ = ReplyFaults{};
    } else if (action == "encoding") {
      const std::string value = required_param(request, "value");
      if (value != "windows-1252" && value != "utf-8")
        throw ControlError{400, "encoding is windows-1252 or utf-8, not " + value};
      faults_.windows1252 = value == "windows-1252";
    } else if (action == "fail") {
      faults_.fail_status = number_param(request, "status", 500);
    } else if (action == "drop") {
      faults_.drop_fraction = number_param(request, "fraction", 0.5);
    } else if (action == "stall") {
      faults_.stall_seconds = number_param(request, "seconds", 0.0);
      faults_.stall_after = number_param<std::size_t>(request, "after", 0);
    } else if (action == "trickle") {
      faults_.trickle_seconds = number_param(request, "seconds", 0.0);
      faults_.trickle_pause = std::max(0.001, number_param(request, "pause", 0.25));
    } else if (action == "stray-alterid") {
      faults_.voucher_text.stray_alterid = number_param<std::uint64_t>(request, "value", 0);
    } else if (action == "last-closer") {
      faults_.voucher_text.last_closer = required_param(request, "value");
    } else if (action == "voucher-error") {
      faults_.voucher_error = required_param(request, "value");
    } else if (action == "open" || action == "close" || action == "edit" || action == "add") {
      const std::string name = required_param(request, "company");
      const auto count = number_param<unsigned>(request, "count", 1);
      const bool found = change_company(name, [&](Company& company) {
        if (action == "open") company.open = true;
        if (action == "close") company.open = false;
        if (action == "edit") edit_vouchers(company, count);
        if (action == "add") add_vouchers(company, count);
      });
      if (!found) throw ControlError{404, "no company named '" + name + "'"};
    } else if (action != "state") {
      throw ControlError{400, "unknown action '" + action + "'"};
    }
    response.set_content(state_json(), "application/json");
  } catch (const ControlError& error) {
    response.status = error.status;
    response.set_content(error.text + "\n", "text/plain; charset=utf-8");
  }
}

}  // namespace orvane::sim
