// Thin RAII wrappers over libpq: one connection, its results, and statements
// that are always prepared (named after their text, prepared once per
// connection) and run with bound parameters — no value ever becomes SQL text.
#pragma once

#include <libpq-fe.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/store_unavailable.hpp"

namespace quorvex::server {

class PgError : public std::runtime_error {
 public:
  PgError(const std::string& message, std::string sqlstate)
      : std::runtime_error(message), sqlstate_(std::move(sqlstate)) {}
  // The five-character SQLSTATE ("23505": unique violation); empty when none.
  const std::string& sqlstate() const { return sqlstate_; }

 private:
  std::string sqlstate_;
};

// The database could not be reached or dropped the connection.
class PgUnavailable : public PgError, public StoreUnavailable {
 public:
  using PgError::PgError;
};

// One bound value: text, raw bytes (sent in binary, for BYTEA), or SQL NULL.
struct PgParam {
  std::optional<std::string> value;
  bool binary = false;

  static PgParam text(std::string_view value) { return {std::string(value), false}; }
  static PgParam bytes(std::string_view value) { return {std::string(value), true}; }
  static PgParam number(std::int64_t value) { return {std::to_string(value), false}; }
  static PgParam optional_text(const std::optional<std::string>& value) { return {value, false}; }
  static PgParam optional_number(const std::optional<std::int64_t>& value) {
    return value ? number(*value) : PgParam{};
  }
};

class PgResult {
 public:
  explicit PgResult(PGresult* result) : result_(result, PQclear) {}
  int rows() const { return PQntuples(result_.get()); }
  bool is_null(int row, int column) const { return PQgetisnull(result_.get(), row, column); }
  std::string text(int row, int column) const;
  std::optional<std::string> optional_text(int row, int column) const;
  std::int64_t int64(int row, int column) const;
  std::optional<std::int64_t> optional_int64(int row, int column) const;
  // The number of rows an INSERT, UPDATE or DELETE touched.
  std::int64_t affected() const;

 private:
  std::unique_ptr<PGresult, void (*)(PGresult*)> result_;
};

class PgConnection {
 public:
  // `url`: "postgresql://user@host:5432/db" (any libpq connection string).
  explicit PgConnection(const std::string& url);
  PgConnection(const PgConnection&) = delete;
  PgConnection& operator=(const PgConnection&) = delete;

  // Prepares `sql` on first use, then runs it with `params` ($1, $2, …).
  PgResult run(const std::string& sql, const std::vector<PgParam>& params = {});
  // Runs fixed text of our own without parameters (BEGIN, COMMIT, migrations).
  void execute(const char* sql);

  bool usable() const { return PQstatus(connection_.get()) == CONNECTION_OK; }
  // Statements that succeeded on this connection so far.
  std::uint64_t succeeded() const { return succeeded_; }

 private:
  std::unique_ptr<PGconn, void (*)(PGconn*)> connection_;
  std::unordered_map<std::string, std::string> prepared_;  // SQL text -> statement name
  std::uint64_t succeeded_ = 0;
};

}  // namespace quorvex::server
