#pragma once
// The lines a headless run writes: its words for a company sync's events, each under the
// company's prefix, and the run's own start and end. (The registry's lines are the roster's:
// sync/headless_companies.cpp.)
#include <cstddef>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/log/activity_log.h"
#include "app/tally_company.h"
#include "sync/company_sync.h"

namespace orvane {

// A headless run writes levels, the portal's replies, and fewer lines than the desktop: the
// events it has no words for it passes over.
class HeadlessCompanyLines : public IgnoredEvents {
 public:
  HeadlessCompanyLines(ActivityLog& log, const AssignedCompany& record);

  // What the company sync tells, as the run's lines.
  void tell(const CompanySyncEvent& event) const { std::visit(*this, event); }
  using IgnoredEvents::operator();
  void operator()(const sync_event::Note& note) const;
  void operator()(const sync_event::MastersUploaded& e) const;
  void operator()(const sync_event::NoChanges& e) const;
  void operator()(const sync_event::FullExport&) const;
  void operator()(const sync_event::VouchersFound& e) const;
  void operator()(const sync_event::BatchUploaded& e) const;
  void operator()(const sync_event::Failed& e) const;

  // The portal's record lacks these members, so the company cannot be uploaded.
  void record_lacks(const std::vector<std::string>& missing) const;
  // A company sync that completed with uploads the portal did not accept: the upload lines said
  // which, this one says the company as a whole did not get through.
  void ended(const CompanySyncResult& result) const;

 private:
  void line(const std::string& text, std::string_view tag) const;

  ActivityLog& log_;
  std::string prefix_;  // "[{company_id} "{name}"] "
};

void log_headless_not_configured(ActivityLog& log);
// A configured agent whose registry failed (Tally or the portal unreachable, a reply that was no
// list) has nothing to sync this time: it is no configuration fault.
void log_headless_no_company_listed(ActivityLog& log);
void log_headless_started(ActivityLog& log, std::size_t companies);
void log_headless_complete(ActivityLog& log);

}  // namespace orvane
