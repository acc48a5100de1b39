/*
 * Keeps form submissions as rows of one table: add stores a submission and returns the id the
 * database gave it, and mark_mailed takes that id to record when the row was mailed.
 */
#include "db/postgres/pg_submission_store.hpp"

namespace quorvex::server {

PgSubmissionStore::PgSubmissionStore(PgDatabase& database) : database_(database) {}

std::int64_t PgSubmissionStore::add(const NewSubmission& submission, std::int64_t now) {
  return database_.run([&](PgConnection& connection) {
    return connection
        .run(
            "INSERT INTO submissions (form, fields_json, file_name, original_file_name, "
            "file_type, created_at) VALUES ($1, $2, $3, $4, $5, $6) RETURNING id",
            {PgParam::text(submission.form), PgParam::text(submission.fields_json),
             PgParam::optional_text(submission.file_name),
             PgParam::optional_text(submission.original_file_name),
             PgParam::optional_text(submission.file_type), PgParam::number(now)})
        .int64(0, 0);
  });
}

void PgSubmissionStore::mark_mailed(std::int64_t id, std::int64_t now) {
  database_.run([&](PgConnection& connection) {
    // An id without a row changes nothing and raises no error here; a repeated call overwrites the
    // earlier time.
    connection.run("UPDATE submissions SET mailed_at = $1 WHERE id = $2",
                   {PgParam::number(now), PgParam::number(id)});
  });
}

}  // namespace quorvex::server
