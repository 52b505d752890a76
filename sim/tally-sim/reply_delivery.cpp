#include "reply_delivery.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

namespace orvane::sim {
namespace {

constexpr const char* XML = "text/xml";
constexpr std::size_t STREAM_PIECE = 1 << 20;

void pause_for(double seconds) {
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

// The body with its faults; lives as long as httplib needs the provider.
struct ShapedBody {
  std::string body;
  ReplyFaults faults;
  bool stalled = false;

  std::size_t drop_point() const {
    const auto share = static_cast<std::size_t>(body.size() * faults.drop_fraction);
    return std::clamp<std::size_t>(share, 1, body.size() - 1);
  }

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
        end = std::min(end, faults.stall_after);
      }
    }
    if (faults.trickle_seconds > 0) end = std::min(end, offset + trickle_piece());
    if (!sink.write(body.data() + offset, end - offset)) return false;
    if (faults.trickle_seconds > 0 && end < body.size()) pause_for(faults.trickle_pause);
    return true;
  }
};

// Windows-1252 writes one byte for every character, so this is the converted length.
std::size_t code_point_count(std::string_view utf8) {
  std::size_t n = 0;
  for (char c : utf8) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

// Renders the next piece each time httplib asks for more.
class VoucherStream {
 public:
  VoucherStream(std::shared_ptr<const Company> company, const AlterId& above,
                const ReplyFaults& faults)
      : company_(std::move(company)),
        pieces_(*company_, above, STREAM_PIECE, faults.voucher_text),
        windows1252_(faults.windows1252) {}

  bool send_next(httplib::DataSink& sink) {
    std::string_view piece = pieces_.next();
    if (piece.empty()) return false;  // shorter than announced: never expected
    if (!windows1252_) return sink.write(piece.data(), piece.size());
    const std::string converted = utf8_to_windows1252(piece);
    return sink.write(converted.data(), converted.size());
  }

 private:
  std::shared_ptr<const Company> company_;
  VoucherReplyPieces pieces_;
  bool windows1252_;
};

}  // namespace

void deliver_reply(httplib::Response& response, std::string body, const ReplyFaults& faults) {
  if (faults.windows1252) body = utf8_to_windows1252(body);
  if (!faults.shapes_delivery() || body.size() < 2) {
    response.set_content(std::move(body), XML);
    return;
  }
  auto shaped = std::make_shared<ShapedBody>(ShapedBody{std::move(body), faults});
  const std::size_t length = shaped->body.size();
  response.set_content_provider(length, XML,
                                [shaped](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                  return shaped->send_from(offset, sink);
                                });
}

void deliver_voucher_reply(httplib::Response& response, std::shared_ptr<const Company> company,
                           const AlterId& above, const ReplyFaults& faults) {
  if (faults.shapes_delivery()) {
    deliver_reply(response, render_vouchers(*company, above, faults.voucher_text), faults);
    return;
  }
  // Tally announces the length of its replies; a first pass counts it without keeping text.
  std::size_t length = 0;
  VoucherReplyPieces counting(*company, above, STREAM_PIECE, faults.voucher_text);
  for (auto piece = counting.next(); !piece.empty(); piece = counting.next())
    length += faults.windows1252 ? code_point_count(piece) : piece.size();

  auto stream = std::make_shared<VoucherStream>(std::move(company), above, faults);
  response.set_content_provider(length, XML,
                                [stream](std::size_t, std::size_t, httplib::DataSink& sink) {
                                  return stream->send_next(sink);
                                });
}

}  // namespace orvane::sim
