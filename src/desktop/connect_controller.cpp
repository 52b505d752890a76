/*
 * Keeps the latest connect's companies under one mutex and turns the steps of connect_desktop into
 * signals. run() passes the controller itself as the view, so the private overrides run on the
 * calling worker while other threads copy the results. Tally's list replaces everything first, and
 * the portal's list is then added and sorted.
 */
#include "desktop/connect_controller.h"
#include "app/configuration/shared_config.h"

#include <algorithm>

namespace orvane::desktop {

void open_first(ConnectResults& results) {
  std::stable_partition(
      results.active.begin(), results.active.end(),
      [&](const AssignedCompany& company) { return lists_company(results.open, company.name); });
}

ConnectController::ConnectController(SharedConfig& cfg, TaggedLog log)
    : cfg_(cfg), log_(std::move(log)) {}

void ConnectController::run() {
  connect_desktop(cfg_, log_, *this);
}

ConnectResults ConnectController::results() const {
  std::lock_guard lock(mutex_);
  return results_;
}

std::string ConnectController::setup_url() const {
  std::lock_guard lock(mutex_);
  return results_.setup_url;
}

std::vector<ActiveCompany> ConnectController::open_active() const {
  std::lock_guard lock(mutex_);
  return open_active_companies(results_.active, results_.open);
}

void ConnectController::connecting() {
  emit connectStarted();
}

void ConnectController::tally_listed(const std::vector<TallyCompany>& open) {
  std::lock_guard lock(mutex_);
  results_ = ConnectResults{open, {}, false, {}};
}

void ConnectController::portal_listed(const std::vector<AssignedCompany>& active,
                                      bool pending_setup, const std::string& setup_url) {
  std::lock_guard lock(mutex_);
  results_.active = active;
  results_.pending_setup = pending_setup;
  results_.setup_url = setup_url;
  // Sorted under the same lock, so no reader sees the unsorted list. Portal order A, B, C with B
  // open becomes B, A, C.
  open_first(results_);
}

void ConnectController::connected() {
  emit companiesReady();
  std::size_t active_count = 0;
  {
    // The lock ends before the emit: a directly connected slot calling results() would otherwise
    // lock this non-recursive mutex twice.
    std::lock_guard lock(mutex_);
    active_count = results_.active.empty() ? results_.open.size() : results_.active.size();
  }
  emit connectSucceeded(active_count);
}

void ConnectController::connect_failed(const std::string& message) {
  emit connectFailed(message);
}

}  // namespace orvane::desktop
