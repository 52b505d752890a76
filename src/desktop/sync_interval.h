#pragma once
// The auto-sync interval, as config.ini sets it.
#include "app/config.h"
#include "app/shared_config.h"

namespace orvane::desktop {

// `interval_min` in seconds: whole minutes, at least one; the default when it is unreadable.
int sync_interval_seconds(const SharedConfig& cfg);

}  // namespace orvane::desktop
