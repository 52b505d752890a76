#pragma once
// The portal's counts of an upload: `fetched`, the records it read, and `saved`, those it stored.
// An upload that the portal calls ok but whose counts fall short of what was sent did not store
// every record, and the watermark must not pass the vouchers it lost. A count is a number or a
// text holding a whole number ("199"); a count in any other form tells nothing, and an upload
// whose counts tell nothing is no evidence either.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "portal/portal_reply.h"

namespace orvane {

// The count `member` ("saved", "fetched") as a number, from a number or a text holding one;
// nothing when the reply gives none or gives it in another form.
std::optional<long long> portal_count(const PortalReply& reply, const char* member);

// Nothing when the counts agree with `sent` (or the reply gives none), else what fell short,
// e.g. "the portal stored 9 of the 10 vouchers it read". `records` names what was sent
// ("vouchers", "ledgers"); without `sent` only `saved` and `fetched` are compared.
std::optional<std::string> stored_fewer_than_sent(const PortalReply& reply,
                                                  std::optional<std::size_t> sent,
                                                  std::string_view records = "vouchers");

}  // namespace orvane
