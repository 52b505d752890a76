/*
 * Turns the events of a headless run into log lines. A company sync's events enter through tell,
 * whose visit picks the overload for the event's type; each overload here builds its text and
 * hands it to line, which adds the company's prefix and turns the tag into a log level. Faults
 * known only before or after the sync go to the log directly, as errors under the same prefix. The
 * run's own lines come from free functions and carry no prefix.
 */
#include "sync/headless_lines.h"

namespace orvane {
namespace {

// Id 42 with the name Acme gives [42 "Acme"] and a space; without a name, as for the
// single-account identity, it gives just [42] and the space.
std::string company_prefix(const AssignedCompany& record) {
  std::string label = record.name.empty() ? "" : " \"" + record.name + "\"";
  return "[" + record.company_id + label + "] ";
}

// The separator goes in only once out holds text, so a and b give "a, b" and an empty list gives
// an empty string.
std::string join(const std::vector<std::string>& parts) {
  std::string out;
  for (const std::string& part : parts) out += (out.empty() ? "" : ", ") + part;
  return out;
}

}  // namespace

// The prefix is built once, so the record is not needed afterwards; the log is held by reference
// and must outlive this object.
HeadlessCompanyLines::HeadlessCompanyLines(ActivityLog& log, const AssignedCompany& record)
    : log_(log), prefix_(company_prefix(record)) {}

void HeadlessCompanyLines::line(const std::string& text, std::string_view tag) const {
  log_.write(level_for_tag(tag), prefix_ + text);
}

void HeadlessCompanyLines::operator()(const sync_event::Note& note) const {
  line(note.text, note.tag);
}

void HeadlessCompanyLines::operator()(const sync_event::MastersUploaded& e) const {
  line(std::string(e.label) + ": " + e.reply.excerpt(), "info");
}

void HeadlessCompanyLines::operator()(const sync_event::NoChanges& e) const {
  line("No new or edited vouchers since AlterID " + e.since.str(), "info");
}

void HeadlessCompanyLines::operator()(const sync_event::FullExport&) const {
  line("First sync — fetching complete voucher history (may take a few minutes)...", "info");
}

void HeadlessCompanyLines::operator()(const sync_event::VouchersFound& e) const {
  line("Found " + voucher_count_text(e.count, e.span), "info");
}

void HeadlessCompanyLines::operator()(const sync_event::BatchUploaded& e) const {
  // The index counts from zero: index 0 of 3 batches is shown as 1/3.
  line("Vouchers batch " + std::to_string(e.index + 1) + "/" + std::to_string(e.batches) + " (" +
           std::to_string(e.vouchers) + "): " + e.reply.excerpt(),
       "info");
}

void HeadlessCompanyLines::operator()(const sync_event::Failed& e) const {
  line("Headless sync error: " + e.reason, "error");
}

void HeadlessCompanyLines::record_lacks(const std::vector<std::string>& missing) const {
  log_.error(prefix_ + "Headless sync error: the portal's record lacks " + join(missing));
}

void HeadlessCompanyLines::ended(const CompanySyncResult& result) const {
  // A sync with any other outcome gets no line here, even if some of its uploads were refused.
  if (result.outcome == CompanySyncOutcome::completed && result.uploads_not_accepted > 0)
    log_.error(prefix_ + "Headless sync error: " + std::to_string(result.uploads_not_accepted) +
               " of " + std::to_string(result.uploads) + " uploads not accepted by the portal");
}

void log_headless_not_configured(ActivityLog& log) {
  log.error("Agent not configured — set master_key/master_secret (and server_url) in config.ini.");
}

void log_headless_no_company_listed(ActivityLog& log) {
  log.error(
      "No company synced: the list of companies to sync could not be loaded (see the line above); "
      "the next run tries again.");
}

void log_headless_started(ActivityLog& log, std::size_t companies) {
  log.info("=== Headless sync started (" + std::to_string(companies) +
           (companies == 1 ? " company" : " companies") + ") ===");
}

void log_headless_complete(ActivityLog& log) {
  log.info("=== Headless sync complete ===");
}

}  // namespace orvane
