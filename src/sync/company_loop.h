#pragma once
// The loop over the companies of a run: Sync All on the desktop, every active company in a
// headless run.
#include <atomic>
#include <cstddef>
#include <functional>
#include <vector>

#include "sync/company_roster.h"

namespace orvane {

class CompanyLoopReporter {
 public:
  virtual ~CompanyLoopReporter() = default;
  // Before the company at `index` (from 0) of `total`.
  virtual void company_starting(std::size_t /*index*/, std::size_t /*total*/) {}
  // A Stop ended the loop before the next company.
  virtual void stopped_before_next() {}
};

// Whether the company synced cleanly; every failure is reported by the callee.
using CompanySyncStep = std::function<bool(const ActiveCompany&)>;

// Syncs the companies in order; one company's failure never ends the loop, a set stop flag
// (optional) ends it before the next company. True when every company synced cleanly and none
// was left out.
bool sync_each_company(const std::vector<ActiveCompany>& companies, const CompanySyncStep& sync,
                       const std::atomic<bool>* stop_flag, CompanyLoopReporter& reporter);

// The active companies that Tally lists open, in the roster's order: the ones Sync All syncs.
std::vector<ActiveCompany> open_active_companies(const std::vector<AssignedCompany>& active,
                                                 const std::vector<TallyCompany>& open);

}  // namespace orvane
