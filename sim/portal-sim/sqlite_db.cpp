/*
 * Wraps one SQLite connection, its prepared statements and its transactions in objects that
 * release them on destruction, with SQLite errors raised as StoreError. A Statement is prepared
 * against the connection, bound, then stepped, and its columns are read while it stands on a row.
 * Statements and transactions keep a reference to the SqliteDb, so it must outlive them.
 */
#include "sqlite_db.h"

namespace orvane::portal_sim {
namespace {

// Call straight after the failing SQLite call, since the next call on the connection can replace
// its error message.
[[noreturn]] void fail(sqlite3* db, const std::string& what) {
  throw StoreError(what + ": " + (db ? sqlite3_errmsg(db) : "no database"));
}

}  // namespace

SqliteDb::SqliteDb(const std::string& path) {
  if (sqlite3_open_v2(path.c_str(), &db_,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                      nullptr) != SQLITE_OK) {
    // The message is read before the handle is closed, because it belongs to the connection. A
    // throwing constructor gets no destructor call, so the close must happen here.
    std::string message = "cannot open database " + path + ": " + sqlite3_errmsg(db_);
    sqlite3_close(db_);
    db_ = nullptr;
    throw StoreError(message);
  }
  // The admin command line may write while a server holds the same file open.
  sqlite3_busy_timeout(db_, 5000);
}

SqliteDb::~SqliteDb() {
  // Statements must be finalized first: sqlite3_close refuses to close a connection that still has
  // any.
  sqlite3_close(db_);
}

void SqliteDb::exec_fixed(const char* sql) {
  char* message = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) != SQLITE_OK) {
    // Copies the message before freeing it, as SQLite allocated it and the exception outlives it.
    std::string text = message ? message : "unknown error";
    sqlite3_free(message);
    throw StoreError("SQL failed: " + text);
  }
}

std::int64_t SqliteDb::last_insert_id() const {
  return sqlite3_last_insert_rowid(db_);
}

int SqliteDb::changes() const {
  return sqlite3_changes(db_);
}

Statement::Statement(SqliteDb& db, const char* sql) : db_(db) {
  if (sqlite3_prepare_v2(db.handle(), sql, -1, &stmt_, nullptr) != SQLITE_OK)
    fail(db.handle(), "cannot prepare statement");
}

Statement::~Statement() {
  sqlite3_finalize(stmt_);
}

Statement& Statement::bind(int index, std::string_view text) {
  // SQLITE_TRANSIENT makes SQLite copy the text, so the caller's buffer may go away before step().
  if (sqlite3_bind_text64(stmt_, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8) !=
      SQLITE_OK)
    fail(db_.handle(), "cannot bind text");
  return *this;
}

Statement& Statement::bind(int index, std::int64_t number) {
  if (sqlite3_bind_int64(stmt_, index, number) != SQLITE_OK)
    fail(db_.handle(), "cannot bind number");
  return *this;
}

Statement& Statement::bind_optional(int index, const std::optional<std::string>& text_or_null) {
  return text_or_null ? bind(index, std::string_view(*text_or_null)) : bind_null(index);
}

Statement& Statement::bind_null(int index) {
  if (sqlite3_bind_null(stmt_, index) != SQLITE_OK) fail(db_.handle(), "cannot bind null");
  return *this;
}

bool Statement::step() {
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  fail(db_.handle(), "statement failed");
}

void Statement::run() {
  while (step()) {
  }
  // Makes the statement ready to run again; bound values stay until they are bound anew.
  sqlite3_reset(stmt_);
}

std::string Statement::text(int column) const {
  // The text must be fetched before its size, because the fetch may convert the value and change
  // its byte count. NULL comes back as an empty string; use optional_text() to tell them apart.
  auto* bytes = sqlite3_column_text(stmt_, column);
  int size = sqlite3_column_bytes(stmt_, column);
  return bytes ? std::string(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(size))
               : std::string();
}

std::optional<std::string> Statement::optional_text(int column) const {
  // Checked before text() converts the value, after which the column type is no longer reliable.
  if (is_null(column)) return std::nullopt;
  return text(column);
}

std::int64_t Statement::number(int column) const {
  return sqlite3_column_int64(stmt_, column);
}

bool Statement::is_null(int column) const {
  return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

Transaction::Transaction(SqliteDb& db) : db_(db) {
  // Takes the write lock at once, so waiting for another writer happens here and not halfway
  // through the work.
  db_.exec_fixed("BEGIN IMMEDIATE");
}

Transaction::~Transaction() {
  // The result is ignored because a destructor may run during unwinding and must not throw.
  if (!done_) sqlite3_exec(db_.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void Transaction::commit() {
  db_.exec_fixed("COMMIT");
  // Set only after COMMIT succeeds; if it throws, the destructor still rolls back.
  done_ = true;
}

}  // namespace orvane::portal_sim
