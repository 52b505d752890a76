/*
 * Turns a company's sync progress into the text and the bar colour of its entry. Both functions
 * depend on nothing but the progress passed in: the text follows the stage, and the colour looks
 * at the percentage before the stage.
 */
#include "desktop/sync_progress_text.h"

#include "desktop/palette.h"

namespace orvane::desktop {

QString sync_progress_text(const SyncProgress& progress) {
  switch (progress.stage) {
    case SyncStage::fetching_ledgers:
      return QStringLiteral("Fetching ledgers…");
    case SyncStage::sending_ledgers:
      return QStringLiteral("Sending ledgers…");
    case SyncStage::ledgers_done:
      return QStringLiteral("Ledgers done.");
    case SyncStage::fetching_stock:
      return QStringLiteral("Fetching stock…");
    case SyncStage::sending_stock:
      return QStringLiteral("Sending stock…");
    case SyncStage::stock_done:
      return QStringLiteral("Stock done.");
    case SyncStage::checking_changes:
      return QStringLiteral("Checking changes…");
    case SyncStage::fetching_vouchers:
      return QStringLiteral("Fetching all vouchers…");
    // The one text with counts: 40 sent of 120 reads "Vouchers 40 of 120…".
    case SyncStage::sending_vouchers:
      return QStringLiteral("Vouchers %1 of %2…")
          .arg(progress.vouchers_sent)
          .arg(progress.vouchers_total);
    case SyncStage::no_changes:
      return QStringLiteral("No changes.");
    case SyncStage::done:
      return QStringLiteral("Done ✓");
    case SyncStage::failed:
      return QStringLiteral("Error");
    case SyncStage::skipped_not_open:
      return QStringLiteral("Skipped — not open in Tally");
  }
  // Reached only by a value outside the listed stages.
  return {};
}

const char* sync_progress_colour(const SyncProgress& progress) {
  // The percentage wins over the stage: a failure at 40 is red, but at 100 the bar is green
  // whatever the stage.
  if (progress.percent >= 100) return "#4ade80";
  if (progress.stage == SyncStage::failed) return "#f87171";
  return BLUE;
}

}  // namespace orvane::desktop
