#pragma once
// Receiving a large export of Tally's: the reply is decoded as tally_post decodes (UTF-16 turned
// into UTF-8 on the way in; bytes that are not UTF-8 make the whole reply Windows-1252), held in
// memory up to a threshold and beyond it written, as it arrives, to a spool file in the data
// folder, where a scan sees every piece once; the file is never read twice for the scan.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/platform/platform_spool_file.h"
#include "app/utf8_stream_check.h"
#include "tally/utf16_decoding.h"

namespace orvane {

// What a spooled reply is scanned with: its decoded text, piece by piece, in order.
class ReplyStreamScan {
 public:
  virtual ~ReplyStreamScan() = default;
  virtual void feed(std::string_view text) = 0;
};

// A reply as received: held in memory (`spool` null), or in its spool with the scan that saw it.
struct ReceivedReply {
  std::string text;
  std::unique_ptr<SpoolFile> spool;
  std::unique_ptr<ReplyStreamScan> scan;
};

struct ReplyReceiverOptions {
  std::filesystem::path folder;  // where a spool file is made: the data folder
  std::size_t threshold = 0;     // larger replies are spooled
  std::string spool_label;       // what the spool's messages call it ("voucher spool" …)
  DiskSpaceQuery disk_space;     // the free space of its disk (SpoolFile)
  // A new scan for a spooled reply's text (made again when the reply turns out Windows-1252).
  std::function<std::unique_ptr<ReplyStreamScan>()> make_scan;
};

// The body sink of an export (HttpRequest::body_sink). Throws std::system_error when the spool
// cannot be made or written (a full disk), and what the scan throws.
class ReplyReceiver {
 public:
  explicit ReplyReceiver(ReplyReceiverOptions options);
  // The length the reply announces, before its first bytes (HttpRequest::announced_length): a
  // reply announced above the threshold is spooled from its first byte instead of being held
  // first. UTF-16 replies, whose decoded size differs, are held and spooled as usual.
  void expect_length(std::uint64_t announced) { announced_ = announced; }
  void take(std::string_view bytes);
  ReceivedReply finish();

 private:
  void decide_encoding();
  void take_decoded(std::string_view bytes);  // UTF-8, or bytes that may be Windows-1252
  void start_spool();
  void spool(std::string_view bytes);
  ReceivedReply finish_as_windows1252();

  ReplyReceiverOptions options_;
  std::uint64_t announced_ = 0;
  // The reply's first byte, until the second tells whether the reply is in UTF-16.
  std::string first_bytes_;
  bool encoding_decided_ = false;
  std::optional<Utf16Decoder> utf16_;
  std::string decoded_;  // a piece turned from UTF-16 into UTF-8
  std::string memory_;
  std::unique_ptr<SpoolFile> spool_;
  std::unique_ptr<ReplyStreamScan> scan_;
  Utf8StreamCheck utf8_;
};

}  // namespace orvane
