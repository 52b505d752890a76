#include "tally/reply_receiver.h"

#include <algorithm>

#include "app/text_utils.h"
#include "tally/tally_requests.h"

namespace orvane {
namespace {

constexpr std::size_t kTranscodePiece = std::size_t{1} << 20;
// Each piece is written, checked and scanned while it is still in the core's cache: a piece of
// several megabytes (the first part held in memory, a large read of libcurl's) would be read
// from memory once per pass instead.
constexpr std::size_t kSpoolPiece = std::size_t{256} << 10;

}  // namespace

ReplyReceiver::ReplyReceiver(ReplyReceiverOptions options) : options_(std::move(options)) {}

void ReplyReceiver::take(std::string_view bytes) {
  if (!encoding_decided_) {
    first_bytes_.append(bytes);
    if (first_bytes_.size() < 2) return;
    decide_encoding();
    return;
  }
  if (!utf16_) {
    take_decoded(bytes);
    return;
  }
  decoded_.clear();
  utf16_->decode(bytes, decoded_);
  take_decoded(decoded_);
}

// Decided once, on the first two bytes; those are then taken like every later piece.
void ReplyReceiver::decide_encoding() {
  encoding_decided_ = true;
  if (const auto order = utf16_order(first_bytes_)) utf16_.emplace(*order);
  std::string first;
  first.swap(first_bytes_);
  take(first);
}

void ReplyReceiver::take_decoded(std::string_view bytes) {
  if (bytes.empty()) return;
  if (spool_) {
    spool(bytes);
    return;
  }
  const bool announced_large = !utf16_ && announced_ > options_.threshold;
  if (!announced_large && memory_.size() + bytes.size() <= options_.threshold) {
    // Room for the whole threshold at once: a block that large is mapped on its own, and only
    // the pages written take memory, while growing by doubling copied the text four times
    // over (2 to 32 MB) into fresh pages, a tenth of the agent's CPU on a 100 MB export.
    if (memory_.capacity() < options_.threshold) memory_.reserve(options_.threshold);
    memory_.append(bytes);
    return;
  }
  start_spool();
  spool(bytes);
}

void ReplyReceiver::start_spool() {
  spool_ = std::make_unique<SpoolFile>(options_.folder, options_.spool_label, options_.disk_space);
  scan_ = options_.make_scan();
  std::string held;
  held.swap(memory_);
  spool(held);
}

void ReplyReceiver::spool(std::string_view bytes) {
  for (std::size_t at = 0; at < bytes.size(); at += kSpoolPiece) {
    const std::string_view piece = bytes.substr(at, kSpoolPiece);
    spool_->append(piece);
    utf8_.feed(piece);
    // Bytes that are not UTF-8 make the whole reply Windows-1252: it is scanned once converted.
    if (utf8_.valid_so_far()) scan_->feed(piece);
  }
}

ReceivedReply ReplyReceiver::finish() {
  if (!encoding_decided_) decide_encoding();  // a reply of less than two bytes
  if (utf16_) {
    decoded_.clear();
    utf16_->finish(decoded_);
    take_decoded(decoded_);
  }
  if (!spool_) {
    // Text turned from UTF-16 is UTF-8 already, whatever characters it holds.
    return {utf16_ ? std::move(memory_) : decode_tally_reply(std::move(memory_)), nullptr, nullptr};
  }
  if (!utf8_.valid_at_end()) return finish_as_windows1252();
  return {{}, std::move(spool_), std::move(scan_)};
}

// Windows-1252 maps byte for byte, so the spool converts piece by piece into a second one.
ReceivedReply ReplyReceiver::finish_as_windows1252() {
  auto converted =
      std::make_unique<SpoolFile>(options_.folder, options_.spool_label, options_.disk_space);
  std::unique_ptr<ReplyStreamScan> scan = options_.make_scan();
  std::string raw(kTranscodePiece, '\0');
  for (std::uint64_t at = 0; at < spool_->size(); at += raw.size()) {
    raw.resize(
        static_cast<std::size_t>(std::min<std::uint64_t>(kTranscodePiece, spool_->size() - at)));
    spool_->read_at(at, raw.data(), raw.size());
    const std::string text = windows1252_to_utf8(raw);
    converted->append(text);
    scan->feed(text);
  }
  spool_.reset();
  return {{}, std::move(converted), std::move(scan)};
}

}  // namespace orvane
