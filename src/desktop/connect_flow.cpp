// The connect flow: the engine's connect on a worker, with this window as what it reports to.
#include "app/text_utils.h"
#include "desktop/orvane_app.h"
#include "sync/desktop_connect.h"

namespace orvane::desktop {
namespace {

// Keeps the connect results for the company list and the syncs, and shows the status line.
class WindowConnectView : public ConnectView {
 public:
  explicit WindowConnectView(OrvaneApp& app) : app_(app) {}

  void connecting() override { app_._set_status("Connecting…", "#fcd34d"); }
  void tally_listed(const std::vector<TallyCompany>& open) override {
    std::lock_guard lock(app_.state_mutex);
    app_.companies = open;
    app_.assigned.clear();
    app_.pending_setup = false;
    app_.setup_url.clear();
  }
  void portal_listed(const std::vector<AssignedCompany>& active, bool pending_setup,
                     const std::string& setup_url) override {
    std::lock_guard lock(app_.state_mutex);
    app_.assigned = active;
    app_.pending_setup = pending_setup;
    app_.setup_url = setup_url;
  }
  void connected() override {
    app_.post_to_ui([&app = app_] { app._render_companies(); });
    std::size_t active_count = 0;
    {
      std::lock_guard lock(app_.state_mutex);
      active_count = app_.assigned.empty() ? app_.companies.size() : app_.assigned.size();
    }
    app_._set_status(
        "TallyPrime Connected  (" + std::to_string(active_count) + " active company found)",
        "#4ade80");
  }
  void connect_failed(const std::string& message) override {
    app_._set_status("Not connected: " + std::string(utf8_prefix(message, 55)), "#f87171");
  }

 private:
  OrvaneApp& app_;
};

}  // namespace

void OrvaneApp::_auto_connect() {
  start_worker([this] { _do_connect(); });
}

void OrvaneApp::_connect() {
  _auto_connect();
}

void OrvaneApp::_do_connect() {
  WindowConnectView view(*this);
  connect_desktop(
      cfg, context_.config_file,
      [this](std::string_view msg, std::string_view tag) { log_append(msg, tag); }, view);
}

}  // namespace orvane::desktop
