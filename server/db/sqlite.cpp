#include "db/sqlite.hpp"

namespace quorvex::server {
namespace {

// Without a connection handle there is no message to ask for, so the text then comes from the bare
// code. The extended code keeps detail: 2067 is a unique violation, and its low byte, 19, is what
// is_constraint tests.
[[noreturn]] void fail(sqlite3* db, int code, std::string_view doing) {
  throw SqliteError(std::string(doing) + ": " + (db ? sqlite3_errmsg(db) : sqlite3_errstr(code)),
                    db ? sqlite3_extended_errcode(db) : code);
}

void check_bind(sqlite3* db, int code) {
  if (code != SQLITE_OK) fail(db, code, "binding a statement parameter");
}

}  // namespace

Statement::Statement(sqlite3* db, std::string_view sql) : db_(db) {
  sqlite3_stmt* raw = nullptr;
  const int code = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &raw, nullptr);
  // Takes ownership before the check, so that the throw below leaves no handle behind.
  statement_.reset(raw);
  if (code != SQLITE_OK) fail(db, code, "preparing a statement");
}

Statement& Statement::bind(int index, std::int64_t value) {
  check_bind(db_, sqlite3_bind_int64(statement_.get(), index, value));
  return *this;
}

Statement& Statement::bind(int index, double value) {
  check_bind(db_, sqlite3_bind_double(statement_.get(), index, value));
  return *this;
}

Statement& Statement::bind(int index, const std::optional<double>& value) {
  if (value) return bind(index, *value);
  check_bind(db_, sqlite3_bind_null(statement_.get(), index));
  return *this;
}

Statement& Statement::bind(int index, std::string_view value) {
  // SQLITE_TRANSIENT makes SQLite copy the bytes, so the caller's string may be gone before the
  // statement runs.
  check_bind(db_, sqlite3_bind_text(statement_.get(), index, value.data(),
                                    static_cast<int>(value.size()), SQLITE_TRANSIENT));
  return *this;
}

Statement& Statement::bind_blob(int index, std::string_view bytes) {
  check_bind(db_, sqlite3_bind_blob(statement_.get(), index, bytes.data(),
                                    static_cast<int>(bytes.size()), SQLITE_TRANSIENT));
  return *this;
}

Statement& Statement::bind(int index, const std::optional<std::string>& value) {
  if (value) return bind(index, std::string_view(*value));
  check_bind(db_, sqlite3_bind_null(statement_.get(), index));
  return *this;
}

Statement& Statement::bind(int index, const std::optional<std::int64_t>& value) {
  if (value) return bind(index, *value);
  check_bind(db_, sqlite3_bind_null(statement_.get(), index));
  return *this;
}

bool Statement::step() {
  const int code = sqlite3_step(statement_.get());
  if (code == SQLITE_ROW) return true;
  if (code == SQLITE_DONE) return false;
  fail(db_, code, "running a statement");
}

void Statement::run() {
  while (step()) {
  }
}

void Statement::reset() {
  // The result is ignored because it repeats the error of the last step, which step has already
  // thrown.
  sqlite3_reset(statement_.get());
  sqlite3_clear_bindings(statement_.get());
}

bool Statement::is_null(int column) const {
  return sqlite3_column_type(statement_.get(), column) == SQLITE_NULL;
}

std::int64_t Statement::int64(int column) const {
  return sqlite3_column_int64(statement_.get(), column);
}

double Statement::real(int column) const { return sqlite3_column_double(statement_.get(), column); }

std::optional<double> Statement::optional_real(int column) const {
  if (is_null(column)) return std::nullopt;
  return real(column);
}

std::string Statement::text(int column) const {
  // Reads by pointer and length, so zero bytes inside the value survive. NULL and an empty value
  // both come back as an empty string; optional_text tells them apart.
  const auto* bytes = sqlite3_column_blob(statement_.get(), column);
  const int size = sqlite3_column_bytes(statement_.get(), column);
  return bytes ? std::string(static_cast<const char*>(bytes), static_cast<std::size_t>(size))
               : std::string();
}

std::optional<std::string> Statement::optional_text(int column) const {
  if (is_null(column)) return std::nullopt;
  return text(column);
}

std::optional<std::int64_t> Statement::optional_int64(int column) const {
  if (is_null(column)) return std::nullopt;
  return int64(column);
}

Connection::Connection(const std::filesystem::path& file) {
  sqlite3* raw = nullptr;
  const int code =
      sqlite3_open_v2(file.c_str(), &raw,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  // SQLite can hand back a handle even when opening fails; owning it first gets it closed and
  // still lets fail read its message.
  db_.reset(raw);
  if (code != SQLITE_OK) fail(raw, code, "opening " + file.string());
  sqlite3_extended_result_codes(raw, 1);
  // Another process (the admin command) may hold the write lock for a moment.
  sqlite3_busy_timeout(raw, 10000);
  // Off by default and set per connection; the ON DELETE CASCADE clauses of the schema depend on
  // it.
  exec("PRAGMA foreign_keys = ON");
  exec("PRAGMA journal_mode = WAL");
  exec("PRAGMA synchronous = FULL");
}

void Connection::exec(const char* sql) {
  char* message = nullptr;
  const int code = sqlite3_exec(db_.get(), sql, nullptr, nullptr, &message);
  if (code != SQLITE_OK) {
    const std::string text = message ? message : sqlite3_errstr(code);
    sqlite3_free(message);
    throw SqliteError(std::string("running \"") + sql + "\": " + text, code);
  }
}

// One text has one cached statement, so a StatementUse must end before the same text is prepared
// again on this connection; otherwise both would share bindings and position. Map entries do not
// move, so the reference stays good while others are added.
StatementUse Connection::prepare(std::string_view sql) {
  auto found = statements_.find(sql);
  if (found == statements_.end()) {
    found = statements_.emplace(std::string(sql), Statement(db_.get(), sql)).first;
  }
  return StatementUse(found->second);
}

std::int64_t Connection::last_insert_id() const { return sqlite3_last_insert_rowid(db_.get()); }

int Connection::changes() const { return sqlite3_changes(db_.get()); }

}  // namespace quorvex::server
