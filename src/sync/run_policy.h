#pragma once
// What differs between the desktop agent and a scheduled run (`--once`) in how the engine works,
// as one value. The engine's steps read the policy they are handed; none asks which mode runs.
#include "sync/watermarks.h"

namespace orvane {

// How the company roster is taken.
struct RosterRules {
  // Tally is asked even when the registry cannot be (the desktop shows Tally's companies).
  bool ask_tally_without_registry = false;
  // A reply that names no company still stands for one open company, shown under a placeholder
  // name; the portal is then not asked.
  bool placeholder_for_unnamed_answer = false;
  // The portal's active companies are loaded even when Tally lists none open.
  bool list_without_open_companies = false;
};

struct RunPolicy {
  // The desktop reads an unreadable stored watermark as 0; a scheduled run fails on it.
  WatermarkReading watermark_reading = WatermarkReading::lenient;
  // A scheduled run seeds each company's watermark from the portal as its voucher phase starts;
  // the desktop seeds every company at connect.
  bool seeds_at_voucher_phase = false;
  RosterRules roster;
};

inline constexpr RunPolicy DESKTOP_RUN{.watermark_reading = WatermarkReading::lenient,
                                       .seeds_at_voucher_phase = false,
                                       .roster = {.ask_tally_without_registry = true,
                                                  .placeholder_for_unnamed_answer = true,
                                                  .list_without_open_companies = false}};

inline constexpr RunPolicy HEADLESS_RUN{.watermark_reading = WatermarkReading::strict,
                                        .seeds_at_voucher_phase = true,
                                        .roster = {.ask_tally_without_registry = false,
                                                   .placeholder_for_unnamed_answer = false,
                                                   .list_without_open_companies = true}};

}  // namespace orvane
