/*
 * Runs a caller's sync step over the companies one by one, and picks the activated companies that
 * Tally has open.
 */
#include "sync/company_loop.h"

namespace orvane {

bool sync_each_company(const std::vector<ActiveCompany>& companies, const CompanySyncStep& sync,
                       const std::atomic<bool>* stop_flag, CompanyLoopReporter& reporter) {
  bool all_clean = true;
  const std::size_t total = companies.size();
  for (std::size_t i = 0; i < total; ++i) {
    if (stop_flag && stop_flag->load()) {
      reporter.stopped_before_next();
      return false;
    }
    reporter.company_starting(i, total);
    // The sync call stands left of &&, so it runs even after an earlier failure; swapped, the
    // first false would skip all later companies.
    all_clean = sync(companies[i]) && all_clean;
  }
  return all_clean;
}

std::vector<ActiveCompany> open_active_companies(const std::vector<AssignedCompany>& active,
                                                 const std::vector<TallyCompany>& open) {
  std::vector<ActiveCompany> work;
  for (const AssignedCompany& company : active)
    if (lists_company(open, company.name)) work.push_back({company, {}});
  return work;
}

}  // namespace orvane
