#pragma once
// How a company entry shows where its sync stands: the status text right of the bar and the
// bar's colour.
#include <QString>

#include "sync/sync_progress.h"

namespace orvane::desktop {

QString sync_progress_text(const SyncProgress& progress);
// Green once complete, red after a failure, blue while it runs.
const char* sync_progress_colour(const SyncProgress& progress);

}  // namespace orvane::desktop
