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
    deliver_reply(response, render_vouchers(*company, above), faults);
    return;
  }
  const bool windows1252 = faults.windows1252;
  response.set_chunked_content_provider(
      XML, [company, above, windows1252](std::size_t, httplib::DataSink& sink) {
        const bool complete = render_vouchers_in_pieces(
            *company, above, STREAM_PIECE, [&sink, windows1252](std::string_view piece) {
              if (!windows1252) return sink.write(piece.data(), piece.size());
              const std::string converted = utf8_to_windows1252(piece);
              return sink.write(converted.data(), converted.size());
            });
        if (complete) sink.done();
        return complete;
      });
}

}  // namespace orvane::sim
