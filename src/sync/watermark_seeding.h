#pragma once
// Seeding the voucher watermarks from the portal's records at the desktop's connect.
#include <filesystem>
#include <vector>

#include "app/configuration/config.h"
#include "app/configuration/shared_config.h"
#include "app/log/activity_log.h"
#include "portal/portal_reply.h"

namespace orvane {

// Raises each company's stored watermark to the portal's value where the seeding rule
// (voucher_start) takes it, logging one line per raise, and saves config.ini once when anything
// changed (a failed save throws). A watermark stored for another portal company of the same name
// counts as none.
// The desktop's connect (desktop/desktop_connect) calls it once the portal's list is read.
void sync_watermarks_from_server(const std::vector<AssignedCompany>& assigned, SharedConfig& cfg,
                                 const TaggedLog& log);

}  // namespace orvane
