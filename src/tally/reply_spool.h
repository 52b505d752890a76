#pragma once
// Receiving a voucher export: a small reply is held in memory; one larger than the threshold
// goes, while it arrives, to a spool file in the data folder and is scanned on the way for its
// voucher blocks, so that memory stays bounded whatever the size of the company's history.
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "app/configuration/agent_defaults.h"
#include "app/platform/platform_spool_file.h"
#include "tally/alter_id.h"
#include "tally/reply_receiver.h"
#include "tally/voucher_batch_source.h"
#include "tally/voucher_stream_scan.h"

namespace orvane {

inline constexpr std::size_t DEFAULT_SPOOL_THRESHOLD = std::size_t{32} << 20;

struct ReplySpoolOptions {
  std::filesystem::path folder;                     // where a spool file is made: the data folder
  std::size_t threshold = DEFAULT_SPOOL_THRESHOLD;  // larger replies are spooled
  std::size_t batch_size = DEFAULT_VOUCHER_BATCH_SIZE;  // voucher blocks per batch
  // How the spool's disk is asked for its free space; empty: the real query.
  DiskSpaceQuery disk_space = {};
};

// A voucher reply, decoded as tally_post decodes (UTF-8, else the whole of it as
// Windows-1252), in memory or in its spool file.
class VoucherReply {
 public:
  static VoucherReply in_memory(std::string text, std::size_t batch_size);
  static VoucherReply spooled(std::unique_ptr<SpoolFile> spool, VoucherReplyFacts facts,
                              std::size_t batch_size);

  std::uint64_t size() const;
  std::optional<std::string> line_error() const;
  // What makes the reply no whole answer of Tally's (reply_fault), or nothing.
  std::optional<std::string> fault() const;
  std::optional<std::pair<std::string, std::string>> date_range() const;
  const VoucherBatchSource& batches() const { return *batches_; }
  // The whole reply as one text, as an empty history is sent. Throws std::runtime_error for a
  // spooled reply: a reply that large without a voucher block is no voucher history.
  std::string_view whole_text() const;

 private:
  std::unique_ptr<std::string> text_;
  std::unique_ptr<SpoolFile> spool_;
  std::unique_ptr<VoucherReplyFacts> facts_;
  std::unique_ptr<VoucherBatchSource> batches_;
};

// The body sink of a voucher export (HttpRequest::body_sink): a ReplyReceiver whose spool is
// scanned for the voucher reply's facts. Throws std::system_error when the spool cannot be made
// or written (a full disk).
class ReplySpooler {
 public:
  explicit ReplySpooler(ReplySpoolOptions options);
  void expect_length(std::uint64_t announced) { receiver_.expect_length(announced); }
  void take(std::string_view bytes) { receiver_.take(bytes); }
  VoucherReply finish();

 private:
  std::size_t batch_size_;
  ReplyReceiver receiver_;
};

// The voucher exports of tally_requests, received through a ReplySpooler. Throw TallyError as
// tally_post does, and std::system_error for a fault of the spool.
VoucherReply receive_all_vouchers(const std::string& host, std::string_view company, int timeout,
                                  const ReplySpoolOptions& options);
VoucherReply receive_vouchers_by_alterid(const std::string& host, const AlterId& min_alterid,
                                         std::string_view company,
                                         const ReplySpoolOptions& options);

}  // namespace orvane
