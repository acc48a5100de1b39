// The website's form submissions on a shared PostgreSQL database.
#pragma once

#include "db/postgres/pg_database.hpp"
#include "db/submission_store.hpp"

namespace quorvex::server {

class PgSubmissionStore final : public SubmissionStore {
 public:
  explicit PgSubmissionStore(PgDatabase& database);
  std::int64_t add(const NewSubmission& submission, std::int64_t now) override;
  void mark_mailed(std::int64_t id, std::int64_t now) override;

 private:
  PgDatabase& database_;
};

}  // namespace quorvex::server
