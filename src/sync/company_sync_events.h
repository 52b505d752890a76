#pragma once
// What a company sync tells as it goes: plain facts (a stage, counts, the portal's reply, a
// failure's reason), no words of either front-end. The headless run turns them into its log
// lines (sync/headless_lines.h), the desktop into its log tags, progress bars and texts
// (desktop/desktop_sync.h).
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "portal/portal_reply.h"
#include "sync/sync_progress.h"
#include "tally/alter_id.h"

namespace orvane {
namespace sync_event {

// A line both run modes write alike. Its tag decides the level ("info" INFO, "warn" WARNING,
// "error" ERROR).
struct Note {
  std::string text;
  std::string_view tag;
};
struct Stage {
  SyncProgress progress;
};
// Ledgers or stock items; `label` is "Ledgers" or "Stock".
struct MastersReceived {
  std::string_view label;
  std::size_t characters;
};
struct MastersUploaded {
  std::string_view label;
  const PortalReply& reply;
};
// Tally sent no records: `line` says which and what to check.
struct NoMasters {
  std::string_view line;
};
struct IncrementalExport {
  AlterId since;
};
struct NoChanges {
  AlterId since;
};
struct FullExport {};
struct VouchersFound {
  std::size_t count;
  std::optional<std::pair<std::string, std::string>> span;  // the reply's first and last date
};
struct EmptyHistory {};
struct EmptyHistoryUploaded {
  const PortalReply& reply;
};
struct BatchesPlanned {
  std::size_t batches;
  long long batch_size;
  std::size_t vouchers;
};
// Batch `index` (from 0) of `batches`, holding `vouchers`.
struct BatchUploaded {
  std::size_t index;
  std::size_t batches;
  std::size_t vouchers;
  const PortalReply& reply;
};
// Before the watermark is written: whether any voucher upload of the phase was not accepted.
struct VouchersDone {
  bool any_error;
};
// After the watermark is written.
struct Completed {};
// The company did not sync; `reason` is the failure's own text.
struct Failed {
  std::string reason;
};

}  // namespace sync_event

using CompanySyncEvent =
    std::variant<sync_event::Note, sync_event::Stage, sync_event::MastersReceived,
                 sync_event::MastersUploaded, sync_event::NoMasters, sync_event::IncrementalExport,
                 sync_event::NoChanges, sync_event::FullExport, sync_event::VouchersFound,
                 sync_event::EmptyHistory, sync_event::EmptyHistoryUploaded,
                 sync_event::BatchesPlanned, sync_event::BatchUploaded, sync_event::VouchersDone,
                 sync_event::Completed, sync_event::Failed>;

// Where a company sync's events go; called on the sync's own thread, in order.
using CompanySyncEvents = std::function<void(const CompanySyncEvent&)>;

// The events a front-end has no words for: a visitor derives from it and brings its overloads
// in beside this one (`using IgnoredEvents::operator();`).
struct IgnoredEvents {
  template <class Event>
  void operator()(const Event&) const {}
};

}  // namespace orvane
