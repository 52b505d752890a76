// What a connect shows on the main window: the status line and, once connected, the company
// list. Told on the connect worker; the window changes on the UI thread.
#include "app/product_names.h"
#include "app/text_utils.h"
#include "desktop/main_window.h"
#include "desktop/orvane_app.h"

namespace orvane::desktop {

void OrvaneApp::show_connecting() {
  show_status("Connecting…", "#fcd34d");
}

void OrvaneApp::show_companies() {
  post_to_ui([this] { window_->show_companies(connect_.results()); });
}

void OrvaneApp::show_connected(std::size_t active_count) {
  show_status(std::string(TALLY_PRODUCT_NAME) + " Connected  (" + std::to_string(active_count) +
                  " active company found)",
              "#4ade80");
}

void OrvaneApp::show_not_connected(const std::string& message) {
  show_status("Not connected: " + std::string(utf8_prefix(message, 55)), "#f87171");
}

}  // namespace orvane::desktop
