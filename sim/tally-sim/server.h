#pragma once
// tally-sim's HTTP side: Tally's export requests on any path, the control endpoint on
// /control. Safe for httplib's worker threads: companies are immutable snapshots swapped whole.
#include <httplib.h>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "dataset.h"
#include "reply_delivery.h"

namespace orvane::sim {

class TallySim {
 public:
  TallySim(std::vector<Company> companies, ReplyFaults faults);
  void attach_to(httplib::Server& server);

 private:
  void answer_export(const httplib::Request& request, httplib::Response& response);
  void answer_control(const httplib::Request& request, httplib::Response& response);
  // Runs a change on a copy of the named company and swaps it in; false when there is none.
  bool change_company(const std::string& name, const std::function<void(Company&)>& change);
  std::shared_ptr<const Company>* company_named(const std::string& name);
  // Keeps a copy of the company as it is, or puts the copy kept back (ALTERIDs roll back).
  void back_up_or_restore(const std::string& action, const std::string& name);
  void rename_company(const std::string& name, const std::string& to);
  nlohmann::json backup_json(const std::string& name) const;
  std::shared_ptr<const Company> open_company(const std::optional<std::string>& name) const;
  std::vector<std::shared_ptr<const Company>> open_companies() const;
  std::string state_json() const;

  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<const Company>> companies_;
  ReplyFaults faults_;
  std::string last_request_;
  std::map<std::string, std::shared_ptr<const Company>> backups_;  // by company name
  std::uint64_t export_requests_ = 0;
  std::map<std::string, std::uint64_t> requests_by_collection_;  // by the request's ID
};

}  // namespace orvane::sim
