// Form submissions on the server's SQLite database.
#pragma once

#include "db/database.hpp"
#include "db/submission_store.hpp"

namespace quorvex::server {

class SqliteSubmissionStore final : public SubmissionStore {
 public:
  explicit SqliteSubmissionStore(Database& database);
  std::int64_t add(const NewSubmission& submission, std::int64_t now) override;
  void mark_mailed(std::int64_t id, std::int64_t now) override;

 private:
  Database& database_;
};

}  // namespace quorvex::server
