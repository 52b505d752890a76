#pragma once
// The lines a headless run writes: its words for a company sync's events, each under the
// company's prefix, and the run's own start and end. (The registry's lines are the roster's:
// sync/headless_companies.cpp.)
#include <cstddef>
#include <string>
#include <vector>

#include "app/log/activity_log.h"
#include "app/tally_company.h"
#include "sync/company_sync.h"

namespace orvane {

class HeadlessCompanyLines {
 public:
  HeadlessCompanyLines(ActivityLog& log, const AssignedCompany& record);

  // What the company sync tells, as the run's lines.
  void tell(const CompanySyncEvent& event) const;
  // The portal's record lacks these members, so the company cannot be uploaded.
  void record_lacks(const std::vector<std::string>& missing) const;
  // A company sync that completed with uploads the portal did not accept: the upload lines said
  // which, this one says the company as a whole did not get through.
  void ended(const CompanySyncResult& result) const;

 private:
  ActivityLog& log_;
  std::string prefix_;  // "[{company_id} "{name}"] "
};

void log_headless_not_configured(ActivityLog& log);
void log_headless_started(ActivityLog& log, std::size_t companies);
void log_headless_complete(ActivityLog& log);

}  // namespace orvane
