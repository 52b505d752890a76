#pragma once
// Sends a reply the way the simulator was told to: whole, streamed, or misbehaving on purpose.
#include <httplib.h>

#include <cstddef>
#include <memory>
#include <string>

#include "dataset.h"

namespace orvane::sim {

struct ReplyFaults {
  bool windows1252 = false;
  int fail_status = 0;          // answer every export request with this HTTP status (0: don't)
  double drop_fraction = 0;     // > 0: send this share of the body, then close the connection
  double stall_seconds = 0;     // send nothing for this long ...
  std::size_t stall_after = 0;  // ... once this many bytes of the body are out
  double trickle_seconds = 0;   // > 0: spread the body over about this long ...
  double trickle_pause = 0.25;  // ... in pieces never further apart than this
  // What voucher replies write unlike Tally.
  VoucherTextFaults voucher_text;
  std::string voucher_error;  // not empty: voucher exports answer with this <LINEERROR> alone

  bool shapes_delivery() const {
    return drop_fraction > 0 || stall_seconds > 0 || trickle_seconds > 0;
  }
};

// `body` is UTF-8; converted here when Windows-1252 is asked for.
void deliver_reply(httplib::Response& response, std::string body, const ReplyFaults& faults);

// Streams a voucher reply piece by piece, so that a history of hundreds of megabytes is never
// held whole; with a fault that shapes the delivery it is rendered first.
void deliver_voucher_reply(httplib::Response& response, std::shared_ptr<const Company> company,
                           const AlterId& above, const ReplyFaults& faults);

}  // namespace orvane::sim
