/*
 * Turns a voucher export into a VoucherReply that answers the same questions whether its bytes sit
 * in memory or in a spool file. The request is posted with a ReplySpooler taking the body piece by
 * piece; finish() then builds the in-memory form when the receiver made no spool, and the spooled
 * form otherwise. From then on the presence of spool_ decides each query: the spooled form answers
 * from facts gathered during arrival, the in-memory form from the text itself.
 */
#include "tally/reply_spool.h"

#include <algorithm>
#include <stdexcept>

#include "app/text_utils.h"
#include "tally/reply_check.h"
#include "tally/spooled_voucher_batches.h"
#include "tally/tally_requests.h"
#include "tally/voucher_batches.h"

namespace orvane {
namespace {

// The voucher scan as the receiver drives it.
class VoucherScan final : public ReplyStreamScan {
 public:
  explicit VoucherScan(std::size_t batch_size) : scanner(batch_size) {}
  void feed(std::string_view text) override { scanner.feed(text); }
  VoucherStreamScanner scanner;
};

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
  // The batches keep references to the spool and the facts, so both must be set first, and both
  // live behind pointers so that their addresses stay the same when the VoucherReply is moved.
  reply.facts_ = std::make_unique<VoucherReplyFacts>(std::move(facts));
  reply.batches_ =
      std::make_unique<SpooledVoucherBatches>(*reply.spool_, *reply.facts_, batch_size);
  return reply;
}

std::uint64_t VoucherReply::size() const {
  // With spool_ set, facts_ is set and text_ is null; in the in-memory form it is the other way
  // round.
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

ReplySpooler::ReplySpooler(ReplySpoolOptions options)
    : batch_size_(options.batch_size),
      receiver_({options.folder, options.threshold, "voucher spool", options.disk_space,
                 [batch_size = options.batch_size] {
                   // The batch size is captured by value, because the options parameter is gone
                   // once the constructor returns.
                   return std::make_unique<VoucherScan>(batch_size);
                 }}) {}

VoucherReply ReplySpooler::finish() {
  ReceivedReply received = receiver_.finish();
  if (!received.spool) return VoucherReply::in_memory(std::move(received.text), batch_size_);
  // The cast needs no check at run time: the factory given to the receiver makes nothing but
  // VoucherScan objects.
  return VoucherReply::spooled(std::move(received.spool),
                               static_cast<VoucherScan&>(*received.scan).scanner.finish(),
                               batch_size_);
}

namespace {

VoucherReply receive(const std::string& host, const std::string& xml, int timeout,
                     const ReplySpoolOptions& options) {
  ReplySpooler spooler(options);
  // Both callbacks refer to the local spooler. A failed exchange throws past finish(), so the
  // caller gets no VoucherReply built from part of an answer.
  tally_post_to(
      host, xml, timeout, VOUCHER_EXPORT_DEADLINE,
      [&spooler](std::string_view bytes) { spooler.take(bytes); },
      [&spooler](std::uint64_t announced) { spooler.expect_length(announced); });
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
