#include "tally/reply_spool.h"

#include <algorithm>
#include <stdexcept>

#include "app/text_utils.h"
#include "tally/reply_check.h"
#include "tally/spooled_voucher_batches.h"
#include "tally/tally_requests.h"

namespace orvane {
namespace {

constexpr std::size_t kTranscodePiece = std::size_t{1} << 20;
// Each piece is written, checked and scanned while it is still in the core's cache: a piece of
// several megabytes (the first 32 MB held in memory, a large read of libcurl's) would be read
// from memory once per pass instead.
constexpr std::size_t kSpoolPiece = std::size_t{256} << 10;

}  // namespace

VoucherReply VoucherReply::in_memory(std::string text, std::size_t batch_size) {
  VoucherReply reply;
  reply.text_ = std::make_unique<std::string>(std::move(text));
  reply.batches_ = std::make_unique<InMemoryVoucherBatches>(
      split_vouchers_xml(*reply.text_, static_cast<long long>(batch_size)));
  return reply;
}

VoucherReply VoucherReply::spooled(std::unique_ptr<SpoolFile> spool, VoucherReplyFacts facts,
                                   std::size_t batch_size) {
  VoucherReply reply;
  reply.spool_ = std::move(spool);
  reply.facts_ = std::make_unique<VoucherReplyFacts>(std::move(facts));
  reply.batches_ =
      std::make_unique<SpooledVoucherBatches>(*reply.spool_, *reply.facts_, batch_size);
  return reply;
}

std::uint64_t VoucherReply::size() const {
  return spool_ ? facts_->size : text_->size();
}

std::optional<std::string> VoucherReply::line_error() const {
  return spool_ ? facts_->line_error : tally_line_error(*text_);
}

std::optional<std::string> VoucherReply::fault() const {
  return spool_ ? reply_fault(facts_->head, facts_->tail, facts_->line_error) : reply_fault(*text_);
}

std::optional<std::pair<std::string, std::string>> VoucherReply::date_range() const {
  return spool_ ? facts_->date_range : extract_date_range(*text_);
}

std::string_view VoucherReply::whole_text() const {
  if (spool_)
    throw std::runtime_error("Tally's voucher reply of " + format_thousands(facts_->size) +
                             " bytes holds no voucher; nothing sent");
  return *text_;
}

ReplySpooler::ReplySpooler(ReplySpoolOptions options) : options_(std::move(options)) {}

void ReplySpooler::take(std::string_view bytes) {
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
void ReplySpooler::decide_encoding() {
  encoding_decided_ = true;
  if (const auto order = utf16_order(first_bytes_)) utf16_.emplace(*order);
  std::string first;
  first.swap(first_bytes_);
  take(first);
}

void ReplySpooler::take_decoded(std::string_view bytes) {
  if (spool_) {
    spool(bytes);
    return;
  }
  if (memory_.size() + bytes.size() <= options_.threshold) {
    // Grown by doubling up to the threshold, never past it.
    const std::size_t need = memory_.size() + bytes.size();
    if (need > memory_.capacity())
      memory_.reserve(std::min(std::max(need, 2 * memory_.capacity()), options_.threshold));
    memory_.append(bytes);
    return;
  }
  start_spool();
  spool(bytes);
}

void ReplySpooler::start_spool() {
  spool_ = std::make_unique<SpoolFile>(options_.folder, options_.disk_space);
  scanner_ = std::make_unique<VoucherStreamScanner>(options_.batch_size);
  std::string held;
  held.swap(memory_);
  spool(held);
}

void ReplySpooler::spool(std::string_view bytes) {
  for (std::size_t at = 0; at < bytes.size(); at += kSpoolPiece) {
    const std::string_view piece = bytes.substr(at, kSpoolPiece);
    spool_->append(piece);
    utf8_.feed(piece);
    // Bytes that are not UTF-8 make the whole reply Windows-1252: it is scanned once converted.
    if (utf8_.valid_so_far()) scanner_->feed(piece);
  }
}

VoucherReply ReplySpooler::finish() {
  if (!encoding_decided_) decide_encoding();  // a reply of less than two bytes
  if (utf16_) {
    decoded_.clear();
    utf16_->finish(decoded_);
    take_decoded(decoded_);
  }
  if (!spool_) {
    // Text turned from UTF-16 is UTF-8 already, whatever characters it holds.
    std::string text = utf16_ ? std::move(memory_) : decode_tally_reply(std::move(memory_));
    return VoucherReply::in_memory(std::move(text), options_.batch_size);
  }
  if (!utf8_.valid_at_end()) return finish_as_windows1252();
  return VoucherReply::spooled(std::move(spool_), scanner_->finish(), options_.batch_size);
}

// Windows-1252 maps byte for byte, so the spool converts piece by piece into a second one.
VoucherReply ReplySpooler::finish_as_windows1252() {
  auto converted = std::make_unique<SpoolFile>(options_.folder, options_.disk_space);
  VoucherStreamScanner scanner(options_.batch_size);
  std::string raw(kTranscodePiece, '\0');
  for (std::uint64_t at = 0; at < spool_->size(); at += raw.size()) {
    raw.resize(
        static_cast<std::size_t>(std::min<std::uint64_t>(kTranscodePiece, spool_->size() - at)));
    spool_->read_at(at, raw.data(), raw.size());
    const std::string text = windows1252_to_utf8(raw);
    converted->append(text);
    scanner.feed(text);
  }
  spool_.reset();
  return VoucherReply::spooled(std::move(converted), scanner.finish(), options_.batch_size);
}

namespace {

VoucherReply receive(const std::string& host, const std::string& xml, int timeout,
                     const ReplySpoolOptions& options) {
  ReplySpooler spooler(options);
  tally_post_to(host, xml, timeout, VOUCHER_EXPORT_DEADLINE,
                [&spooler](std::string_view bytes) { spooler.take(bytes); });
  return spooler.finish();
}

}  // namespace

VoucherReply receive_all_vouchers(const std::string& host, std::string_view company, int timeout,
                                  const ReplySpoolOptions& options) {
  return receive(host, all_vouchers_xml(company), timeout, options);
}

VoucherReply receive_vouchers_by_alterid(const std::string& host, const AlterId& min_alterid,
                                         std::string_view company,
                                         const ReplySpoolOptions& options) {
  return receive(host, vouchers_by_alterid_xml(min_alterid, company), VOUCHERS_BY_ALTERID_TIMEOUT,
                 options);
}

}  // namespace orvane
