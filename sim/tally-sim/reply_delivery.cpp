/*
 * Hands reply bodies to httplib in one of three ways: complete, through a provider that cuts,
 * stalls or slows them, or as a stream of vouchers rendered while it is sent. The providers run
 * after the deliver function has returned, so their state lives in shared objects captured by the
 * lambdas. A voucher reply is streamed only when no fault shapes the delivery; otherwise it is
 * rendered whole and goes through deliver_reply.
 */
#include "reply_delivery.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

namespace orvane::sim {
namespace {

constexpr const char* XML = "text/xml";
constexpr std::size_t STREAM_PIECE = 1 << 20;

// Blocks the thread that serves the connection, so a stalled or trickled reply occupies it for
// that long.
void pause_for(double seconds) {
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

// The body with its faults; lives as long as httplib needs the provider.
struct ShapedBody {
  std::string body;
  ReplyFaults faults;
  // Kept across calls so that the stall happens once per reply and not before each later stretch.
  bool stalled = false;

  // At least one byte is sent and one held back: 1000 bytes with a fraction of 0.25 stop at 250,
  // with a fraction of 1 at 999. Needs a body of two bytes or more, since the bounds would cross
  // otherwise.
  std::size_t drop_point() const {
    const auto share = static_cast<std::size_t>(body.size() * faults.drop_fraction);
    return std::clamp<std::size_t>(share, 1, body.size() - 1);
  }

  // Trickling 1000 bytes over 2 seconds with a pause of 0.25 gives 8 pieces of 125 bytes. No pause
  // follows the last piece, so the whole takes about 1.75 seconds.
  std::size_t trickle_piece() const {
    const double pieces = std::max(1.0, std::ceil(faults.trickle_seconds / faults.trickle_pause));
    return std::max<std::size_t>(1, static_cast<std::size_t>(std::ceil(body.size() / pieces)));
  }

  // Sends the next stretch; false closes the connection.
  bool send_from(std::size_t offset, httplib::DataSink& sink) {
    std::size_t end = body.size();
    if (faults.drop_fraction > 0) {
      if (offset >= drop_point()) return false;
      end = drop_point();
    }
    if (faults.stall_seconds > 0 && !stalled) {
      if (offset >= faults.stall_after) {
        pause_for(faults.stall_seconds);
        stalled = true;
      } else {
        // Stops exactly at the stall point, so that the next call starts there and pauses.
        end = std::min(end, faults.stall_after);
      }
    }
    if (faults.trickle_seconds > 0) end = std::min(end, offset + trickle_piece());
    if (!sink.write(body.data() + offset, end - offset)) return false;
    if (faults.trickle_seconds > 0 && end < body.size()) pause_for(faults.trickle_pause);
    return true;
  }
};

// Renders the next piece each time httplib asks for more.
class VoucherStream {
 public:
  VoucherStream(std::shared_ptr<const Company> company, std::uint64_t above,
                const ReplyFaults& faults)
      : company_(std::move(company)),
        pieces_(*company_, above, STREAM_PIECE, faults.voucher_text),
        encoding_(faults.encoding) {}

  // False at the end: with a length that is never expected, without one it closes the
  // connection, which ends the body.
  bool send_next(httplib::DataSink& sink) {
    std::string_view piece = pieces_.next();
    if (piece.empty()) return false;
    // Only the first piece may carry the byte-order mark, so the flag is read before it is set.
    const bool at_start = !started_;
    started_ = true;
    if (encoding_ == ReplyEncoding::utf8) return sink.write(piece.data(), piece.size());
    const std::string converted = encode_reply_piece(piece, encoding_, at_start);
    return sink.write(converted.data(), converted.size());
  }

 private:
  std::shared_ptr<const Company> company_;
  VoucherReplyPieces pieces_;
  ReplyEncoding encoding_;
  bool started_ = false;
};

bool is_cut(const ReplyFaults& faults) {
  return faults.voucher_text.cut_after > 0;
}

}  // namespace

void deliver_reply(httplib::Response& response, std::string body, const ReplyFaults& faults,
                   BodyEnd end) {
  // Encoded first, so the fractions and byte counts of the faults refer to the bytes sent, not to
  // the UTF-8 text.
  body = encode_reply_piece(body, faults.encoding, true);
  const bool announced = end == BodyEnd::announced_length;
  if (announced && (!faults.shapes_delivery() || body.size() < 2)) {
    response.set_content(std::move(body), XML);
    return;
  }
  auto shaped = std::make_shared<ShapedBody>(ShapedBody{std::move(body), faults});
  if (shaped->body.size() < 2) shaped->faults = ReplyFaults{};  // nothing to cut short
  if (announced) {
    const std::size_t length = shaped->body.size();
    response.set_content_provider(
        length, XML, [shaped](std::size_t offset, std::size_t, httplib::DataSink& sink) {
          return shaped->send_from(offset, sink);
        });
    return;
  }
  response.set_header("Connection", "close");
  // Without a length there is no count to stop at, so the provider itself ends the body by
  // returning false once the offset reaches its size.
  response.set_content_provider(XML, [shaped](std::size_t offset, httplib::DataSink& sink) {
    return offset < shaped->body.size() && shaped->send_from(offset, sink);
  });
}

void deliver_voucher_reply(httplib::Response& response, std::shared_ptr<const Company> company,
                           std::uint64_t above, const ReplyFaults& faults) {
  const BodyEnd end =
      is_cut(faults) && faults.cut_closes ? BodyEnd::connection_close : BodyEnd::announced_length;
  // The faults are worked out from the size of the whole body, which a stream does not have.
  if (faults.shapes_delivery()) {
    deliver_reply(response, render_vouchers(*company, above, faults.voucher_text), faults, end);
    return;
  }
  // Holds the company as well, so it stays alive for as long as httplib keeps the provider.
  auto stream = std::make_shared<VoucherStream>(company, above, faults);
  if (end == BodyEnd::connection_close) {
    response.set_header("Connection", "close");
    response.set_content_provider(
        XML, [stream](std::size_t, httplib::DataSink& sink) { return stream->send_next(sink); });
    return;
  }
  // Tally announces the length of its replies; a first pass counts it without keeping text.
  std::size_t length = 0;
  // Must see the same company, limit and faults as the stream, because the length announced has to
  // equal the bytes sent later; if it were too large, the client would wait for bytes that never
  // come.
  VoucherReplyPieces counting(*company, above, STREAM_PIECE, faults.voucher_text);
  for (auto piece = counting.next(); !piece.empty(); piece = counting.next())
    length += encoded_piece_size(piece, faults.encoding, length == 0);
  // The offset is ignored: the stream keeps its own position and can be read once, from start to
  // end.
  response.set_content_provider(length, XML,
                                [stream](std::size_t, std::size_t, httplib::DataSink& sink) {
                                  return stream->send_next(sink);
                                });
}

}  // namespace orvane::sim
