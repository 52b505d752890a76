// Stands in for the headless sync until the sync engine provides run_headless; it reads the
// configuration so that a broken config.ini is already reported.
#include "app/config.h"
#include "app/run_modes.h"

namespace orvane {

int run_headless(const AppPaths& paths, ActivityLog& /*log*/) {
  load_cfg(paths.config_file);
  return 0;
}

}  // namespace orvane
