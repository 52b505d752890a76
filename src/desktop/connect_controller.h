#pragma once
// The connect controller: runs the engine's connect on a worker and keeps its results, which
// the UI thread and the sync workers read. What a connect shows, it emits as signals.
#include <QObject>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "app/configuration/config.h"
#include "app/configuration/shared_config.h"
#include "app/log/activity_log.h"
#include "sync/company_loop.h"
#include "desktop/desktop_connect.h"

namespace orvane::desktop {

// What the last connect found.
struct ConnectResults {
  std::vector<TallyCompany> open;       // Tally's open companies
  std::vector<AssignedCompany> active;  // the portal's active companies that have a name
  bool pending_setup = false;
  std::string setup_url;
};

// The active companies open in Tally first, each group in the portal's order: the order the
// list shows them in.
void open_first(ConnectResults& results);

class ConnectController : public QObject, private ConnectView {
  Q_OBJECT

 public:
  ConnectController(SharedConfig& cfg, TaggedLog log);

  // A whole connect on the calling thread (a worker).
  void run();

  // Copies taken under the lock, the active companies in the list's order; safe from any
  // thread.
  ConnectResults results() const;
  std::string setup_url() const;
  // The open active companies, in the list's order: what Sync All syncs.
  std::vector<ActiveCompany> open_active() const;

  // Emitted on the connect worker, in this order: connectStarted, then companiesReady (the
  // results hold the companies to show) and connectSucceeded, or connectFailed.
 signals:
  void connectStarted();
  void companiesReady();
  // The active companies found; Tally's open ones when the portal named none.
  void connectSucceeded(std::size_t active_count);
  void connectFailed(const std::string& message);

 private:
  void connecting() override;
  void tally_listed(const std::vector<TallyCompany>& open) override;
  void portal_listed(const std::vector<AssignedCompany>& active, bool pending_setup,
                     const std::string& setup_url) override;
  void connected() override;
  void connect_failed(const std::string& message) override;

  SharedConfig& cfg_;
  TaggedLog log_;
  // Writers replace whole values, readers copy under the lock.
  mutable std::mutex mutex_;
  ConnectResults results_;
};

}  // namespace orvane::desktop
