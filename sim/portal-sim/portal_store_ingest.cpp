// The store's side of an upload: bundles, vouchers by GUID and the per-company watermark.
#include "alter_id_digits.h"
#include "portal_store.h"

namespace orvane::portal_sim {
namespace {

// Compares the digits as numbers, not as plain text, under which "99" would beat "100". Vouchers
// without an ALTERID are passed over; the result is empty when none has one.
std::optional<std::string> highest_alterid(const std::vector<VoucherRow>& vouchers) {
  std::optional<std::string> best;
  for (const auto& v : vouchers)
    if (v.alterid && (!best || compare_digits(*v.alterid, *best) > 0)) best = v.alterid;
  return best;
}

}  // namespace

// Runs inside record_ingest's lock and transaction, so no other call on this store can change the
// watermark between the read and the write.
void PortalStore::raise_watermark(std::int64_t company_id,
                                  const std::optional<std::string>& candidate,
                                  const std::string& synced_at) {
  Statement read(db_, "SELECT last_voucher_alterid FROM companies WHERE company_id = ?");
  read.bind(1, company_id);
  std::optional<std::string> current = read.step() ? read.optional_text(0) : std::nullopt;
  std::optional<std::string> next = current;
  // With "120" stored, a candidate of "95" leaves "120" and one of "130" replaces it. last_sync_at
  // is written below in either case, so it moves even when the watermark does not.
  if (candidate && (!current || compare_digits(*candidate, *current) > 0)) next = candidate;
  Statement write(db_,
                  "UPDATE companies SET last_voucher_alterid = ?, last_sync_at = ? "
                  "WHERE company_id = ?");
  write.bind_optional(1, next).bind(2, synced_at).bind(3, company_id);
  write.run();
}

IngestCounts PortalStore::record_ingest(const IngestRecord& record) {
  std::lock_guard lock(mutex_);
  Transaction tx(db_);
  // Recorded for every data type. Being first, it also lets the foreign key refuse an unknown
  // company before any voucher is touched.
  Statement bundle(db_,
                   "INSERT INTO bundles (company_id, data_type, received_at, bytes, is_first) "
                   "VALUES (?, ?, ?, ?, ?)");
  bundle.bind(1, record.company_id).bind(2, record.data_type).bind(3, record.received_at);
  bundle.bind(4, record.bytes).bind(5, std::int64_t{record.is_first});
  bundle.run();

  IngestCounts counts;
  if (record.data_type == "vouchers") {
    // Only the vouchers go; the company's watermark stays, even if the new batch has lower
    // ALTERIDs.
    if (record.is_first) {
      Statement clear(db_, "DELETE FROM vouchers WHERE company_id = ?");
      clear.bind(1, record.company_id);
      clear.run();
    }
    Statement upsert(db_,
                     "INSERT INTO vouchers (company_id, guid, alterid, date, xml) "
                     "VALUES (?, ?, ?, ?, ?) ON CONFLICT (company_id, guid) DO UPDATE SET "
                     "alterid = excluded.alterid, date = excluded.date, xml = excluded.xml");
    for (const auto& v : record.vouchers) {
      // Must run before the upsert, which would make every row look the same. IS also matches NULL
      // with NULL, where = would not, so an unchanged voucher without an ALTERID is recognised. If
      // one of three vouchers is already held as sent, upserted is 3 and changed is 2.
      Statement same(db_,
                     "SELECT 1 FROM vouchers WHERE company_id = ? AND guid = ? AND "
                     "alterid IS ? AND xml = ?");
      same.bind(1, record.company_id).bind(2, v.guid).bind_optional(3, v.alterid);
      same.bind(4, v.xml);
      if (!same.step()) ++counts.changed;
      upsert.bind(1, record.company_id).bind(2, v.guid).bind_optional(3, v.alterid);
      upsert.bind(4, v.date).bind(5, v.xml);
      upsert.run();
      ++counts.upserted;
    }
    raise_watermark(record.company_id, highest_alterid(record.vouchers), record.received_at);
  }
  tx.commit();
  return counts;
}

std::vector<VoucherRow> PortalStore::vouchers_of(std::int64_t company_id) {
  std::lock_guard lock(mutex_);
  // Sorting by length first puts digits without leading zeros in numeric order: "99" comes before
  // "100". SQLite sorts NULL lowest, so vouchers without an ALTERID lead, and guid settles ties.
  Statement stmt(db_,
                 "SELECT guid, alterid, date, xml FROM vouchers WHERE company_id = ? "
                 "ORDER BY length(alterid), alterid, guid");
  stmt.bind(1, company_id);
  std::vector<VoucherRow> out;
  while (stmt.step())
    out.push_back({stmt.text(0), stmt.optional_text(1), stmt.text(2), stmt.text(3)});
  return out;
}

std::vector<CompanySummary> PortalStore::summaries() {
  std::lock_guard lock(mutex_);
  // The first ten columns follow read_company's order, which leaves 10 to 12 for the extras.
  // Counting in subqueries keeps a company without vouchers or bundles in the result with 0, and
  // avoids multiplying one count by the other as a double join would.
  Statement stmt(db_,
                 "SELECT c.company_id, c.user_id, c.name, c.guid, c.api_key, c.secret_key, "
                 "c.active, c.discovered, c.last_voucher_alterid, c.last_sync_at, u.name, "
                 "(SELECT COUNT(*) FROM vouchers v WHERE v.company_id = c.company_id), "
                 "(SELECT COUNT(*) FROM bundles b WHERE b.company_id = c.company_id) "
                 "FROM companies c JOIN users u ON u.id = c.user_id ORDER BY c.company_id");
  std::vector<CompanySummary> out;
  while (stmt.step()) {
    CompanySummary s;
    s.company = read_company(stmt);
    s.user_name = stmt.text(10);
    s.vouchers = stmt.number(11);
    s.bundles = stmt.number(12);
    out.push_back(std::move(s));
  }
  return out;
}

}  // namespace orvane::portal_sim
