#pragma once
// Sends a reply the way the simulator was told to: whole, streamed, or misbehaving on purpose.
#include <httplib.h>

#include <cstddef>
#include <memory>
#include <string>

#include "dataset.h"
#include "foreign_reply.h"
#include "reply_encoding.h"

namespace orvane::sim {

// What the collection of the current company with its highest voucher ALTERID answers.
enum class AltVchIdReply {
  normal,
  missing,  // the COMPANY element without ALTVCHID, as from a release without the method
  error,    // the LINEERROR of a collection Tally does not know
};

struct ReplyFaults {
  ReplyEncoding encoding = ReplyEncoding::utf8;
  int fail_status = 0;          // answer every export request with this HTTP status (0: don't)
  double drop_fraction = 0;     // > 0: send this share of the body, then close the connection
  double stall_seconds = 0;     // send nothing for this long ...
  std::size_t stall_after = 0;  // ... once this many bytes of the body are out
  double trickle_seconds = 0;   // > 0: spread the body over about this long ...
  double trickle_pause = 0.25;  // ... in pieces never further apart than this
  // What voucher replies write unlike Tally, their cut and their LINEERROR included.
  VoucherTextFaults voucher_text;
  // A voucher reply cut by voucher_text.cut_after ends by closing the connection and announces
  // no length; otherwise its length is the cut one, and the reply is whole as far as HTTP goes.
  bool cut_closes = false;
  std::string voucher_error;  // not empty: voucher exports answer with this <LINEERROR> alone
  ForeignBody body = ForeignBody::none;  // not none: requests of body_target get it
  ExportKind body_target = ExportKind::vouchers;
  AltVchIdReply altvchid = AltVchIdReply::normal;

  bool shapes_delivery() const {
    return drop_fraction > 0 || stall_seconds > 0 || trickle_seconds > 0;
  }
};

// Whether a reply says its length up front or ends with the connection.
enum class BodyEnd { announced_length, connection_close };

// `body` is UTF-8; converted here to the encoding asked for.
void deliver_reply(httplib::Response& response, std::string body, const ReplyFaults& faults,
                   BodyEnd end = BodyEnd::announced_length);

// Streams a voucher reply piece by piece, so that a history of hundreds of megabytes is never
// held whole; with a fault that shapes the delivery it is rendered first.
void deliver_voucher_reply(httplib::Response& response, std::shared_ptr<const Company> company,
                           std::uint64_t above, const ReplyFaults& faults);

}  // namespace orvane::sim
