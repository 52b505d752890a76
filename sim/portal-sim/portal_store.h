#pragma once
// What the simulated portal remembers: users with their master credentials and plan,
// companies with their upload credentials and voucher watermark, every bundle received and the
// vouchers by GUID. Safe to share between server threads: every call takes the store's lock.
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "sqlite_db.h"

namespace orvane::portal_sim {

struct User {
  std::int64_t id = 0;
  std::string name;
  std::string plan = "Standard";
  std::int64_t max_companies = 5;
  std::string status = "active";
  std::string master_key;
  std::string master_secret;
  bool pending_setup = false;
  std::string setup_url;
};

struct Company {
  std::int64_t company_id = 0;  // 0 on a new record: the store picks one
  std::int64_t user_id = 0;
  std::string name;
  std::string guid;
  std::string api_key;
  std::string secret_key;
  bool active = false;
  bool discovered = false;
  std::optional<std::string> last_voucher_alterid;  // canonical digits
  std::optional<std::string> last_sync_at;          // "YYYY-MM-DD HH:MM:SS" UTC
};

struct VoucherRow {
  std::string guid;
  std::optional<std::string> alterid;  // canonical digits, absent when the block had none
  std::string date;
  std::string xml;
};

struct NamedGuid {
  std::string name;
  std::string guid;
};

struct DiscoverOutcome {
  int discovered = 0;
  int matched_existing = 0;
};

// One accepted upload, already decoded and validated.
struct IngestRecord {
  std::int64_t company_id = 0;
  std::string data_type;
  std::int64_t bytes = 0;
  bool is_first = false;
  std::string received_at;
  std::vector<VoucherRow> vouchers;  // vouchers bundles only
};

struct IngestCounts {
  int upserted = 0;
  int changed = 0;  // of those, rows that were not there with the same ALTERID and text
};

struct CompanySummary {
  Company company;
  std::string user_name;
  std::int64_t vouchers = 0;
  std::int64_t bundles = 0;
};

class PortalStore {
 public:
  // ":memory:" keeps everything in memory; any other path is a SQLite file, created if missing.
  explicit PortalStore(const std::string& path);

  User add_user(const User& user);
  std::optional<User> user_by_name(const std::string& name);
  std::optional<User> user_by_id(std::int64_t id);
  std::optional<User> user_by_master_key(const std::string& master_key);
  void set_pending_setup(std::int64_t user_id, bool on, const std::optional<std::string>& url);

  Company add_company(const Company& company);
  // Many companies in one transaction: hundreds of them cost one commit, not one each.
  std::vector<Company> add_companies(const std::vector<Company>& companies);
  std::optional<Company> company_by_id(std::int64_t company_id);
  std::vector<Company> companies_of_user(std::int64_t user_id);
  std::vector<Company> companies_named(const std::string& name);
  void set_active(std::int64_t company_id, bool active);
  // The company under another name, or another company_id with its vouchers, bundles and
  // upload credentials, as an administrator's change on the portal does.
  void rename_company(std::int64_t company_id, const std::string& name);
  void renumber_company(std::int64_t company_id, std::int64_t new_id);
  // Removes the company with its vouchers and bundles, as deleting it on the portal does; its
  // company_id is never handed out again. False when there was none.
  bool delete_company(std::int64_t company_id);

  // Registers the names the user has not yet got (discovered, not active, with fresh upload
  // credentials) and counts the ones it has, matched exactly by name; all in one transaction.
  DiscoverOutcome discover(std::int64_t user_id, const std::vector<NamedGuid>& seen);

  // Stores the bundle and its vouchers in one transaction and returns the rows upserted, and
  // how many of them were added or changed. A first batch clears the company's vouchers; the
  // watermark only ever rises.
  IngestCounts record_ingest(const IngestRecord& record);

  std::vector<VoucherRow> vouchers_of(std::int64_t company_id);
  std::vector<CompanySummary> summaries();
  std::vector<User> users();

 private:
  void create_schema();
  User read_user(Statement& row) const;
  Company read_company(Statement& row) const;
  // The rows whose condition ("WHERE … = ?", perhaps with an order) holds for the key.
  template <class Key>
  std::optional<User> user_where(const char* condition, const Key& key);
  template <class Key>
  std::vector<Company> companies_where(const char* condition, const Key& key);
  void insert_company(const Company& company);
  void raise_watermark(std::int64_t company_id, const std::optional<std::string>& candidate,
                       const std::string& synced_at);

  std::mutex mutex_;
  SqliteDb db_;
};

}  // namespace orvane::portal_sim
