#include "db/postgres/pg_connection.hpp"

namespace quorvex::server {
namespace {

// libpq's messages span lines ("…failed: …\n\tIs the server running…\n"):
// the server reports errors on one line.
std::string one_line(const std::string& text) {
  std::string out;
  bool blank = false;
  for (const char c : text) {
    if (c == '\n' || c == '\r' || c == '\t') {
      blank = true;
      continue;
    }
    // A run of breaks becomes one separator, added only when more text follows, so trailing
    // newlines vanish. "a:\n\tb" gives "a: b", while "a\nb" gives "a; b".
    if (blank && !out.empty()) out += out.back() == ':' || out.back() == '.' ? " " : "; ";
    blank = false;
    out += c;
  }
  return out;
}

// Throws unless `result` is a success; the message carries the server's own text.
PgResult checked(PGresult* raw, PGconn* connection, const char* what) {
  PgResult result(raw);
  const ExecStatusType status = raw ? PQresultStatus(raw) : PGRES_FATAL_ERROR;
  if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return result;
  const char* state = raw ? PQresultErrorField(raw, PG_DIAG_SQLSTATE) : nullptr;
  const char* message = raw ? PQresultErrorMessage(raw) : PQerrorMessage(connection);
  const std::string sqlstate = state ? state : "";
  const std::string text =
      std::string("PostgreSQL ") + what + ": " + one_line(message ? message : "failed");
  // Class 08 is a connection failure, 57P01-57P03 a server shutting down or starting.
  if (PQstatus(connection) != CONNECTION_OK || sqlstate.starts_with("08") ||
      sqlstate.starts_with("57P0")) {
    throw PgUnavailable(text, sqlstate);
  }
  throw PgError(text, sqlstate);
}

}  // namespace

std::string PgResult::text(int row, int column) const {
  // Taking the length from libpq avoids scanning for a terminator. A NULL reads as an empty string
  // here; optional_text tells the two apart.
  return std::string(PQgetvalue(result_.get(), row, column),
                     static_cast<std::size_t>(PQgetlength(result_.get(), row, column)));
}

std::optional<std::string> PgResult::optional_text(int row, int column) const {
  if (is_null(row, column)) return std::nullopt;
  return text(row, column);
}

std::int64_t PgResult::int64(int row, int column) const {
  // The column must not be NULL: its empty text would make stoll throw.
  return std::stoll(PQgetvalue(result_.get(), row, column));
}

std::optional<std::int64_t> PgResult::optional_int64(int row, int column) const {
  if (is_null(row, column)) return std::nullopt;
  return int64(row, column);
}

std::int64_t PgResult::affected() const {
  const char* count = PQcmdTuples(result_.get());
  // libpq gives an empty string for commands that touch no rows, such as BEGIN; that counts as 0.
  return count && *count ? std::stoll(count) : 0;
}

PgConnection::PgConnection(const std::string& url)
    : connection_(PQconnectdb(url.c_str()), PQfinish) {
  if (!connection_ || PQstatus(connection_.get()) != CONNECTION_OK) {
    // libpq's message names host and port, never the password.
    const std::string message = connection_ ? PQerrorMessage(connection_.get()) : "out of memory";
    throw PgUnavailable("cannot connect to PostgreSQL: " + one_line(message), "");
  }
  // Times are Unix seconds in BIGINT columns: no session setting changes them.
  execute("SET client_min_messages = warning");
}

PgResult PgConnection::run(const std::string& sql, const std::vector<PgParam>& params) {
  auto found = prepared_.find(sql);
  if (found == prepared_.end()) {
    // Appended, not `"q" + std::to_string(…)`: GCC 12 at -O3 reports a false
    // -Wrestrict inside libstdc++ for a literal added to a temporary string.
    std::string name(1, 'q');
    name.append(std::to_string(prepared_.size() + 1));
    checked(PQprepare(connection_.get(), name.c_str(), sql.c_str(), 0, nullptr), connection_.get(),
            "prepare");
    found = prepared_.emplace(sql, name).first;
  }
  std::vector<const char*> values;
  std::vector<int> lengths;
  std::vector<int> formats;
  for (const PgParam& param : params) {
    values.push_back(param.value ? param.value->data() : nullptr);
    lengths.push_back(param.value ? static_cast<int>(param.value->size()) : 0);
    formats.push_back(param.binary ? 1 : 0);
  }
  PgResult result = checked(
      PQexecPrepared(connection_.get(), found->second.c_str(), static_cast<int>(params.size()),
                     values.data(), lengths.data(), formats.data(), 0),
      connection_.get(), "query");
  ++succeeded_;
  return result;
}

void PgConnection::execute(const char* sql) {
  checked(PQexec(connection_.get(), sql), connection_.get(), "statement");
  // The constructor's own SET counts too, so callers must compare two readings, not test for zero.
  ++succeeded_;
}

}  // namespace quorvex::server
