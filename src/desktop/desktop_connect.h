#pragma once
// The desktop's connect: the company roster with the desktop's rules and log lines, then the
// watermark seeding from the portal's records. The window only shows what its view is told.
#include <filesystem>
#include <string>
#include <vector>

#include "app/configuration/config.h"
#include "app/configuration/shared_config.h"
#include "app/log/activity_log.h"
#include "app/tally_company.h"
#include "portal/portal_reply.h"

namespace orvane::desktop {

// What the window hears of a connect, on the connect worker, in this order.
class ConnectView {
 public:
  virtual ~ConnectView() = default;
  virtual void connecting() = 0;
  // Tally's open companies; what the portal said at the last connect no longer holds.
  virtual void tally_listed(const std::vector<TallyCompany>& open) = 0;
  // The portal's active companies that have a name (entries and syncs are addressed by name).
  virtual void portal_listed(const std::vector<AssignedCompany>& active, bool pending_setup,
                             const std::string& setup_url) = 0;
  virtual void connected() = 0;
  // Tally or the watermark seeding failed; the companies shown before stay.
  virtual void connect_failed(const std::string& message) = 0;
};

// Runs a whole connect; never throws.
void connect_desktop(SharedConfig& cfg, const TaggedLog& log, ConnectView& view);

}  // namespace orvane::desktop
