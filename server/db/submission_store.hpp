// Where the website's form submissions are kept.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace quorvex::server {

struct NewSubmission {
  std::string form;                               // "applicant", "university", "openDay"
  std::string fields_json;                        // the checked fields as a JSON object
  std::optional<std::string> file_name;           // stored name under uploads/
  std::optional<std::string> original_file_name;  // as the sender named it (for staff only)
  std::optional<std::string> file_type;           // the type found in the content
};

class SubmissionStore {
 public:
  virtual ~SubmissionStore() = default;
  virtual std::int64_t add(const NewSubmission& submission, std::int64_t now) = 0;
  virtual void mark_mailed(std::int64_t id, std::int64_t now) = 0;
};

}  // namespace quorvex::server
