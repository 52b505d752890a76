#pragma once
// The connect controller: runs the engine's connect on a worker and keeps its results, which
// the UI thread and the sync workers read. The window shows what it is told through a
// ConnectWindow.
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

// What a connect shows on the window. Called on the connect worker: the window posts to the UI
// thread what touches widgets.
class ConnectWindow {
 public:
  virtual ~ConnectWindow() = default;
  virtual void show_connecting() = 0;
  virtual void show_companies() = 0;
  virtual void show_connected(std::size_t active_count) = 0;
  virtual void show_not_connected(const std::string& message) = 0;
};

class ConnectController : private ConnectView {
 public:
  ConnectController(SharedConfig& cfg, TaggedLog log, ConnectWindow& window);

  // A whole connect on the calling thread (a worker).
  void run();

  // Copies taken under the lock, the active companies in the list's order; safe from any
  // thread.
  ConnectResults results() const;
  std::string setup_url() const;
  // The open active companies, in the list's order: what Sync All syncs.
  std::vector<ActiveCompany> open_active() const;

 private:
  void connecting() override;
  void tally_listed(const std::vector<TallyCompany>& open) override;
  void portal_listed(const std::vector<AssignedCompany>& active, bool pending_setup,
                     const std::string& setup_url) override;
  void connected() override;
  void connect_failed(const std::string& message) override;

  SharedConfig& cfg_;
  TaggedLog log_;
  ConnectWindow& window_;
  // Writers replace whole values, readers copy under the lock.
  mutable std::mutex mutex_;
  ConnectResults results_;
};

}  // namespace orvane::desktop
