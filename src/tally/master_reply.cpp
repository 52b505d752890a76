/*
 * Receives a ledger or stock export and answers the same questions about it whether it ends up in
 * memory or in a spool file. receive_masters passes the reply's bytes to a ReplyReceiver, which
 * makes a MasterScan only once it spools. That scan gathers its facts as the pieces go by, and
 * they move with the spool into the MasterReply. A reply in memory has no such facts, so its
 * accessors work from the text at each call.
 */
#include "tally/master_reply.h"

#include <algorithm>
#include <stdexcept>

#include "app/text_utils.h"
#include "tally/reply_check.h"
#include "tally/reply_receiver.h"
#include "tally/reply_scanner.h"
#include "tally/reply_stream_facts.h"
#include "tally/tally_requests.h"

namespace orvane {
namespace {

constexpr std::size_t kReadPiece = std::size_t{256} << 10;
// The most bytes held while the scan waits for a '>': no field of a ledger or a stock item is
// that long, and a reply that goes on so without one is no export of Tally's.
constexpr std::size_t kMaxPending = std::size_t{16} << 20;

bool holds_records(MasterKind kind, std::string_view text) {
  return kind == MasterKind::ledgers ? has_ledgers(text) : has_stock_items(text);
}

std::string_view kind_name(MasterKind kind) {
  return kind == MasterKind::ledgers ? "ledger" : "stock";
}

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), so a character split between
// two pieces still counts once, by its lead byte: C3 A9 gives 1.
std::uint64_t count_characters(std::string_view text) {
  std::uint64_t n = 0;
  for (const char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

// Windows end right after a '>': none of the tags looked for straddles such a cut (each holds
// no '>' but its last character, "<LEDGER" and "<STOCKITEM" none).
class MasterScan final : public ReplyStreamScan {
 public:
  explicit MasterScan(MasterKind kind) : kind_(kind) {}

  // A piece may end inside a tag, so the text after its last '>' waits in carry_. With "<A><LED"
  // then "GER><B", the windows scanned are "<A>" and "<LEDGER>", and "<B" is held.
  void feed(std::string_view text) override {
    reply_.keep_ends(text);
    facts_.characters += count_characters(text);
    std::size_t used = 0;
    if (!carry_.empty()) {
      const std::size_t gt = text.find('>');
      if (gt == std::string_view::npos) {
        hold(text);
        return;
      }
      // Only the text up to the first '>' is copied to complete the held part; the rest is scanned
      // in place.
      carry_.append(text.substr(0, gt + 1));
      scan_window(carry_);
      carry_.clear();
      used = gt + 1;
    }
    const std::string_view rest = text.substr(used);
    const std::size_t last = rest.rfind('>');
    const std::size_t window = last == std::string_view::npos ? 0 : last + 1;
    if (window > 0) scan_window(rest.substr(0, window));
    hold(rest.substr(window));
  }

  // Call once, after the last feed: the remainder without a '>' is scanned here, and facts_ is
  // moved out.
  MasterReplyFacts finish() {
    scan_window(carry_);
    carry_.clear();
    facts_.line_error = reply_.line_error();
    facts_.head = reply_.head();
    facts_.tail = reply_.tail();
    return std::move(facts_);
  }

 private:
  // Every window goes to the error scan, but the search for records stops at the first hit.
  void scan_window(std::string_view window) {
    reply_.scan_line_error(window);
    if (!facts_.has_records) facts_.has_records = holds_records(kind_, window);
  }

  // The limit is tested before the append, so a piece too large is refused, not copied; exactly
  // kMaxPending bytes still pass.
  void hold(std::string_view text) {
    if (carry_.size() + text.size() > kMaxPending)
      throw std::runtime_error("Tally's " + std::string(kind_name(kind_)) +
                               " reply holds more than " + format_thousands(kMaxPending) +
                               " bytes without a '>'; no export of Tally's does");
    carry_.append(text);
  }

  MasterKind kind_;
  MasterReplyFacts facts_;
  ReplyStreamFacts reply_;
  std::string carry_;  // the text after the last '>' so far
};

}  // namespace

MasterReply MasterReply::in_memory(std::string text, MasterKind kind) {
  MasterReply reply;
  reply.kind_ = kind;
  reply.text_ = std::move(text);
  return reply;
}

// kind_ keeps its default here: only has_records reads it, and for a spool that answers from
// facts_.
MasterReply MasterReply::spooled(std::unique_ptr<SpoolFile> spool, MasterReplyFacts facts) {
  MasterReply reply;
  reply.spool_ = std::move(spool);
  reply.facts_ = std::move(facts);
  return reply;
}

std::uint64_t MasterReply::size() const {
  return spool_ ? spool_->size() : text_.size();
}

std::uint64_t MasterReply::characters() const {
  return spool_ ? facts_.characters : utf8_length(text_);
}

std::optional<std::string> MasterReply::fault() const {
  return spool_ ? reply_fault(facts_.head, facts_.tail, facts_.line_error) : reply_fault(text_);
}

bool MasterReply::has_records() const {
  return spool_ ? facts_.has_records : holds_records(kind_, text_);
}

std::string_view MasterReply::text() const {
  if (spool_) throw std::logic_error("MasterReply::text of a spooled reply");
  return text_;
}

void MasterReply::for_each_piece(const std::function<void(std::string_view)>& fn) const {
  if (!spool_) {
    fn(text_);
    return;
  }
  // One buffer serves all pieces, so fn must not keep its view after returning. The last piece
  // shrinks to what is left: 600 KiB comes as 256, 256 and 88.
  std::string piece(kReadPiece, '\0');
  for (std::uint64_t at = 0; at < spool_->size(); at += piece.size()) {
    piece.resize(
        static_cast<std::size_t>(std::min<std::uint64_t>(kReadPiece, spool_->size() - at)));
    spool_->read_at(at, piece.data(), piece.size());
    fn(piece);
  }
}

MasterReply receive_masters(MasterKind kind, const std::string& host, std::string_view company,
                            const ReplySpoolOptions& options) {
  ReplyReceiver receiver({options.folder, options.threshold,
                          std::string(kind_name(kind)) + " spool", options.disk_space,
                          [kind] { return std::make_unique<MasterScan>(kind); }});
  const bool ledgers = kind == MasterKind::ledgers;
  tally_post_to(
      host, ledgers ? ledgers_xml(company) : stock_xml(company),
      ledgers ? LEDGERS_TIMEOUT : STOCK_TIMEOUT, MASTERS_EXPORT_DEADLINE,
      [&receiver](std::string_view bytes) { receiver.take(bytes); },
      [&receiver](std::uint64_t announced) { receiver.expect_length(announced); });
  // Only after the post has returned is the reply complete; finish settles its encoding and where
  // it is held.
  ReceivedReply received = receiver.finish();
  if (!received.spool) return MasterReply::in_memory(std::move(received.text), kind);
  // The cast holds because the factory given to the receiver makes nothing but MasterScan.
  return MasterReply::spooled(std::move(received.spool),
                              static_cast<MasterScan&>(*received.scan).finish());
}

}  // namespace orvane
