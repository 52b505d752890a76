#pragma once
// The portal's counts of a voucher upload: `fetched`, the voucher blocks it read, and `saved`,
// those it stored. An upload that the portal calls ok but whose counts fall short of what was
// sent did not store every voucher, and the watermark must not pass the ones it lost.
#include <cstddef>
#include <optional>
#include <string>

#include "portal/portal_reply.h"

namespace orvane {

// Nothing when the counts agree with `sent` (or the reply gives none), else what fell short,
// e.g. "the portal stored 9 of the 10 vouchers it read".
std::optional<std::string> stored_fewer_than_sent(const PortalReply& reply, std::size_t sent);

}  // namespace orvane
