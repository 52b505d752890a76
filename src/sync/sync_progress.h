#pragma once
// Where one company's sync stands, as plain values: the engine tells them, the desktop turns
// them into the company's progress bar and status text.
#include <cstddef>

namespace orvane {

enum class SyncStage {
  fetching_ledgers,
  sending_ledgers,
  ledgers_done,
  fetching_stock,
  sending_stock,
  stock_done,
  checking_changes,
  fetching_vouchers,
  sending_vouchers,
  no_changes,
  done,
  failed,
  skipped_not_open,
};

struct SyncProgress {
  SyncStage stage = SyncStage::fetching_ledgers;
  int percent = 0;  // of the whole company sync, 0 to 100
  // sending_vouchers only: the vouchers sent once the batch now going is, of all of them.
  std::size_t vouchers_sent = 0;
  std::size_t vouchers_total = 0;

  bool operator==(const SyncProgress&) const = default;
};

}  // namespace orvane
