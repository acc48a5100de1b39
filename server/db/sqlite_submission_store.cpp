/*
 * Writes form submissions as rows of the submissions table, each method running one prepared
 * statement inside a Database write. A submission is first added without a mailing time, and the
 * id that add returns is what mark_mailed later needs to fill that time in.
 */
#include "db/sqlite_submission_store.hpp"

namespace quorvex::server {

SqliteSubmissionStore::SqliteSubmissionStore(Database& database) : database_(database) {}

std::int64_t SqliteSubmissionStore::add(const NewSubmission& submission, std::int64_t now) {
  return database_.write([&](Connection& connection) {
    auto statement = connection.prepare(
        "INSERT INTO submissions (form, fields_json, file_name, original_file_name, file_type, "
        "created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
    statement->bind(1, std::string_view(submission.form))
        .bind(2, std::string_view(submission.fields_json))
        .bind(3, submission.file_name)
        .bind(4, submission.original_file_name)
        .bind(5, submission.file_type)
        .bind(6, now);
    statement->run();
    // Read inside the same write and on the same connection as the insert, since SQLite keeps the
    // last row id per connection.
    return connection.last_insert_id();
  });
}

void SqliteSubmissionStore::mark_mailed(std::int64_t id, std::int64_t now) {
  database_.write([&](Connection& connection) {
    // An id without a row matches nothing, so nothing changes.
    auto statement = connection.prepare("UPDATE submissions SET mailed_at = ?1 WHERE id = ?2");
    statement->bind(1, now).bind(2, id);
    statement->run();
  });
}

}  // namespace quorvex::server
