#pragma once
// A ledger or stock export: held in memory up to the spool threshold, above it in a spool file
// of the data folder, scanned while it arrives for what the sync decides on (whether it is whole
// and error-free, whether it holds any record, its length in characters), so that a list of
// any size is received and uploaded in bounded memory.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/platform/platform_spool_file.h"
#include "tally/reply_spool.h"

namespace orvane {

enum class MasterKind { ledgers, stock };

// The facts of a spooled master reply, gathered on the way.
struct MasterReplyFacts {
  std::uint64_t characters = 0;  // code points, as utf8_length counts them
  bool has_records = false;      // as has_ledgers / has_stock_items
  std::optional<std::string> line_error;
  std::string head, tail;  // the first and last REPLY_END_BYTES, for reply_fault
};

class MasterReply {
 public:
  static MasterReply in_memory(std::string text, MasterKind kind);
  static MasterReply spooled(std::unique_ptr<SpoolFile> spool, MasterReplyFacts facts);

  bool is_spooled() const { return spool_ != nullptr; }
  std::uint64_t size() const;  // bytes
  std::uint64_t characters() const;
  // What makes the reply no whole answer of Tally's (reply_fault), or nothing.
  std::optional<std::string> fault() const;
  bool has_records() const;
  // The text held in memory. Throws std::logic_error for a spooled reply.
  std::string_view text() const;
  // Hands the text to fn in consecutive pieces: the text held in memory at once, a spool a few
  // hundred kilobytes at a time. Throws std::system_error when the spool cannot be read back.
  void for_each_piece(const std::function<void(std::string_view)>& fn) const;

 private:
  MasterKind kind_ = MasterKind::ledgers;
  std::string text_;
  std::unique_ptr<SpoolFile> spool_;
  MasterReplyFacts facts_;
};

// fetch_ledgers and fetch_stock, the reply received through a ReplyReceiver (ReplySpoolOptions'
// batch size is not used). Throw TallyError as tally_post does, and std::system_error for a
// fault of the spool.
MasterReply receive_masters(MasterKind kind, const std::string& host, std::string_view company,
                            const ReplySpoolOptions& options);

}  // namespace orvane
