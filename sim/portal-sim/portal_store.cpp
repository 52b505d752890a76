/*
 * Keeps users and companies in SQLite and turns rows into structs and back. Lookups go through
 * user_where and companies_where, which add a condition to a fixed column list, bind the key and
 * read each row by column position. One mutex guards the single connection: public calls take it
 * themselves or through those two helpers, while insert_company and the row readers rely on the
 * caller holding it. Changes that touch several rows or tables run in a Transaction and count only
 * once commit is reached.
 */
#include "portal_store.h"

#include "credentials.h"

namespace orvane::portal_sim {
namespace {

// IF NOT EXISTS lets an existing file be opened again with its data. AUTOINCREMENT keeps the id of
// a deleted company from being reused. ALTERIDs are TEXT, so they may have more digits than a
// 64-bit integer holds. An empty guid stands for one not known yet, and (company_id, guid) is the
// key on which an upload's upsert meets its conflict.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS users (
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL UNIQUE,
  plan TEXT NOT NULL,
  max_companies INTEGER NOT NULL,
  status TEXT NOT NULL,
  master_key TEXT NOT NULL UNIQUE,
  master_secret TEXT NOT NULL,
  pending_setup INTEGER NOT NULL DEFAULT 0,
  setup_url TEXT NOT NULL DEFAULT ''
);
CREATE TABLE IF NOT EXISTS companies (
  company_id INTEGER PRIMARY KEY AUTOINCREMENT,
  user_id INTEGER NOT NULL REFERENCES users(id),
  name TEXT NOT NULL,
  guid TEXT NOT NULL DEFAULT '',
  api_key TEXT NOT NULL,
  secret_key TEXT NOT NULL,
  active INTEGER NOT NULL DEFAULT 0,
  discovered INTEGER NOT NULL DEFAULT 0,
  last_voucher_alterid TEXT,
  last_sync_at TEXT,
  UNIQUE (user_id, name)
);
CREATE TABLE IF NOT EXISTS bundles (
  id INTEGER PRIMARY KEY,
  company_id INTEGER NOT NULL REFERENCES companies(company_id),
  data_type TEXT NOT NULL,
  received_at TEXT NOT NULL,
  bytes INTEGER NOT NULL,
  is_first INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS vouchers (
  company_id INTEGER NOT NULL REFERENCES companies(company_id),
  guid TEXT NOT NULL,
  alterid TEXT,
  date TEXT NOT NULL,
  xml TEXT NOT NULL,
  PRIMARY KEY (company_id, guid)
);
)sql";

// The order of these columns is the order of the indexes in read_user; change both together. The
// trailing space lets a condition follow directly.
constexpr const char* kUserColumns =
    "SELECT id, name, plan, max_companies, status, master_key, master_secret, pending_setup, "
    "setup_url FROM users ";

// read_company reads these by position, and summaries repeats the same ten columns in the same
// order before its own, so a new column has to be placed in all three.
constexpr const char* kCompanyColumns =
    "SELECT company_id, user_id, name, guid, api_key, secret_key, active, discovered, "
    "last_voucher_alterid, last_sync_at FROM companies ";

std::string sql(const char* columns, const char* rest) {
  return std::string(columns) + rest;
}

}  // namespace

PortalStore::PortalStore(const std::string& path) : db_(path) {
  create_schema();
}

void PortalStore::create_schema() {
  // SQLite keeps this setting per connection and ignores a change inside a transaction, so it is
  // set on each opening, before any transaction begins.
  db_.exec_fixed("PRAGMA foreign_keys = ON");
  // WAL lets the admin command line write while a server reads the same file.
  db_.exec_fixed("PRAGMA journal_mode = WAL");
  // A commit survives a killed server without waiting for the disk (only the machine's crash
  // could lose one): hundreds of companies' uploads are not held up by a sync to disk each.
  db_.exec_fixed("PRAGMA synchronous = NORMAL");
  db_.exec_fixed(kSchema);
}

User PortalStore::read_user(Statement& row) const {
  User u;
  u.id = row.number(0);
  u.name = row.text(1);
  u.plan = row.text(2);
  u.max_companies = row.number(3);
  u.status = row.text(4);
  u.master_key = row.text(5);
  u.master_secret = row.text(6);
  u.pending_setup = row.number(7) != 0;
  u.setup_url = row.text(8);
  return u;
}

Company PortalStore::read_company(Statement& row) const {
  Company c;
  c.company_id = row.number(0);
  c.user_id = row.number(1);
  c.name = row.text(2);
  c.guid = row.text(3);
  c.api_key = row.text(4);
  c.secret_key = row.text(5);
  c.active = row.number(6) != 0;
  c.discovered = row.number(7) != 0;
  c.last_voucher_alterid = row.optional_text(8);
  c.last_sync_at = row.optional_text(9);
  return c;
}

template <class Key>
std::optional<User> PortalStore::user_where(const char* condition, const Key& key) {
  // std::mutex is not recursive: a caller that already held the lock would deadlock here, so the
  // lookups built on this helper take none of their own.
  std::lock_guard lock(mutex_);
  Statement stmt(db_, sql(kUserColumns, condition).c_str());
  stmt.bind(1, key);
  // At most one row is read, which suits the conditions used here: id, name and master_key are
  // each unique in the table.
  if (!stmt.step()) return std::nullopt;
  return read_user(stmt);
}

template <class Key>
std::vector<Company> PortalStore::companies_where(const char* condition, const Key& key) {
  std::lock_guard lock(mutex_);
  Statement stmt(db_, sql(kCompanyColumns, condition).c_str());
  stmt.bind(1, key);
  std::vector<Company> out;
  while (stmt.step()) out.push_back(read_company(stmt));
  return out;
}

User PortalStore::add_user(const User& user) {
  std::lock_guard lock(mutex_);
  Statement insert(db_,
                   "INSERT INTO users (name, plan, max_companies, status, master_key, "
                   "master_secret, pending_setup, setup_url) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
  insert.bind(1, user.name).bind(2, user.plan).bind(3, user.max_companies).bind(4, user.status);
  insert.bind(5, user.master_key).bind(6, user.master_secret);
  insert.bind(7, std::int64_t{user.pending_setup}).bind(8, user.setup_url);
  insert.run();
  User stored = user;
  // Read while the lock is still held, since another thread's insert on the shared connection
  // would replace the last id. Any id in the user passed in is ignored.
  stored.id = db_.last_insert_id();
  return stored;
}

std::optional<User> PortalStore::user_by_name(const std::string& name) {
  return user_where("WHERE name = ?", name);
}

std::optional<User> PortalStore::user_by_id(std::int64_t id) {
  return user_where("WHERE id = ?", id);
}

std::optional<User> PortalStore::user_by_master_key(const std::string& master_key) {
  return user_where("WHERE master_key = ?", master_key);
}

std::vector<User> PortalStore::users() {
  std::lock_guard lock(mutex_);
  Statement stmt(db_, sql(kUserColumns, "ORDER BY id").c_str());
  std::vector<User> out;
  while (stmt.step()) out.push_back(read_user(stmt));
  return out;
}

void PortalStore::set_pending_setup(std::int64_t user_id, bool on,
                                    const std::optional<std::string>& url) {
  std::lock_guard lock(mutex_);
  // A missing url binds NULL, and COALESCE then keeps the stored one; an empty text is not NULL
  // and does overwrite it.
  Statement stmt(db_,
                 "UPDATE users SET pending_setup = ?, setup_url = COALESCE(?, setup_url) "
                 "WHERE id = ?");
  stmt.bind(1, std::int64_t{on}).bind_optional(2, url).bind(3, user_id);
  stmt.run();
}

// Takes no lock, so that add_companies and discover can call it repeatedly inside their own
// transaction; the caller must hold mutex_. The watermark and sync time are not written, so a new
// company starts with both NULL.
void PortalStore::insert_company(const Company& c) {
  Statement insert(db_,
                   "INSERT INTO companies (company_id, user_id, name, guid, api_key, secret_key, "
                   "active, discovered) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
  // A NULL key makes SQLite pick the next id. A positive one is used as given, and the insert
  // fails if it is taken.
  if (c.company_id > 0)
    insert.bind(1, c.company_id);
  else
    insert.bind_null(1);
  insert.bind(2, c.user_id).bind(3, c.name).bind(4, c.guid).bind(5, c.api_key);
  insert.bind(6, c.secret_key).bind(7, std::int64_t{c.active}).bind(8, std::int64_t{c.discovered});
  insert.run();
}

Company PortalStore::add_company(const Company& company) {
  std::lock_guard lock(mutex_);
  insert_company(company);
  Company stored = company;
  stored.company_id = db_.last_insert_id();
  return stored;
}

std::vector<Company> PortalStore::add_companies(const std::vector<Company>& companies) {
  std::lock_guard lock(mutex_);
  Transaction transaction(db_);
  std::vector<Company> stored;
  for (const Company& company : companies) {
    insert_company(company);
    stored.push_back(company);
    // Taken right after its own insert, because the next round's insert replaces the last id.
    stored.back().company_id = db_.last_insert_id();
  }
  transaction.commit();
  return stored;
}

std::optional<Company> PortalStore::company_by_id(std::int64_t company_id) {
  // No lock is taken here, as companies_where takes it. The result is a copy, so later changes in
  // the store do not show in it.
  auto found = companies_where("WHERE company_id = ?", company_id);
  if (found.empty()) return std::nullopt;
  return found.front();
}

std::vector<Company> PortalStore::companies_of_user(std::int64_t user_id) {
  return companies_where("WHERE user_id = ? ORDER BY company_id", user_id);
}

std::vector<Company> PortalStore::companies_named(const std::string& name) {
  return companies_where("WHERE name = ? ORDER BY company_id", name);
}

void PortalStore::set_active(std::int64_t company_id, bool active) {
  std::lock_guard lock(mutex_);
  Statement stmt(db_, "UPDATE companies SET active = ? WHERE company_id = ?");
  stmt.bind(1, std::int64_t{active}).bind(2, company_id);
  stmt.run();
}

// The name must be free for that user: UNIQUE (user_id, name) makes the update fail otherwise. An
// unknown company_id changes nothing.
void PortalStore::rename_company(std::int64_t company_id, const std::string& name) {
  std::lock_guard lock(mutex_);
  Statement stmt(db_, "UPDATE companies SET name = ? WHERE company_id = ?");
  stmt.bind(1, name).bind(2, company_id);
  stmt.run();
}

void PortalStore::renumber_company(std::int64_t company_id, std::int64_t new_id) {
  std::lock_guard lock(mutex_);
  Transaction tx(db_);
  // The references are checked at the commit, when every table names the new id.
  db_.exec_fixed("PRAGMA defer_foreign_keys = ON");
  for (const char* sql_text : {"UPDATE companies SET company_id = ? WHERE company_id = ?",
                               "UPDATE vouchers SET company_id = ? WHERE company_id = ?",
                               "UPDATE bundles SET company_id = ? WHERE company_id = ?"}) {
    Statement change(db_, sql_text);
    // The new id is bound first because SET comes before WHERE in the three statements.
    change.bind(1, new_id).bind(2, company_id);
    change.run();
  }
  tx.commit();
}

bool PortalStore::delete_company(std::int64_t company_id) {
  std::lock_guard lock(mutex_);
  Transaction tx(db_);
  // Vouchers and bundles go first because their rows refer to the company, and foreign keys are
  // enforced.
  for (const char* sql_text :
       {"DELETE FROM vouchers WHERE company_id = ?", "DELETE FROM bundles WHERE company_id = ?",
        "DELETE FROM companies WHERE company_id = ?"}) {
    Statement remove(db_, sql_text);
    remove.bind(1, company_id);
    remove.run();
  }
  // Counts the rows of the latest DELETE only, so the companies table must stay last in the list.
  // With 40 vouchers and one company removed this sees 1, and for an unknown id it sees 0.
  const bool deleted = db_.changes() > 0;
  tx.commit();
  return deleted;
}

DiscoverOutcome PortalStore::discover(std::int64_t user_id, const std::vector<NamedGuid>& seen) {
  std::lock_guard lock(mutex_);
  Transaction tx(db_);
  DiscoverOutcome outcome;
  // Each name is looked up after the earlier ones were inserted, so a repeated name is no
  // conflict: a new name sent twice gives discovered 1 and matched_existing 1.
  for (const auto& company : seen) {
    Statement find(db_, "SELECT company_id FROM companies WHERE user_id = ? AND name = ?");
    find.bind(1, user_id).bind(2, company.name);
    if (find.step()) {
      ++outcome.matched_existing;
      // Seen in Tally now; a GUID is only filled in, never replaced.
      Statement seen_now(db_,
                         "UPDATE companies SET discovered = 1, guid = CASE WHEN guid = '' THEN ? "
                         "ELSE guid END WHERE company_id = ?");
      seen_now.bind(1, company.guid).bind(2, find.number(0));
      seen_now.run();
      continue;
    }
    // company_id stays 0, so insert_company lets SQLite choose it, and active stays false, so the
    // company is listed only as unselected until it is activated.
    Company fresh;
    fresh.user_id = user_id;
    fresh.name = company.name;
    fresh.guid = company.guid;
    fresh.api_key = random_hex(16);
    fresh.secret_key = random_hex(32);
    fresh.discovered = true;
    insert_company(fresh);
    ++outcome.discovered;
  }
  tx.commit();
  return outcome;
}

}  // namespace orvane::portal_sim
