// Takes a website form submission: checks it, keeps the file, stores the
// submission and mails it to the company's mailbox.
#pragma once

#include <optional>
#include <string>

#include "core/attempt_counter.hpp"
#include "core/settings.hpp"
#include "db/submission_store.hpp"
#include "forms/form_definitions.hpp"
#include "forms/upload_folder.hpp"
#include "mail/mailer.hpp"

namespace quorvex::server {

struct UploadedFile {
  std::string original_name;
  std::string content;
};

struct FormAnswer {
  int status = 200;
  bool success = true;
  std::string message;
};

class FormSubmitter {
 public:
  // `limits` keeps the per-address limit (shared between servers on PostgreSQL).
  FormSubmitter(SubmissionStore& store, Mailer& mailer, UploadFolder& uploads,
                const Settings& settings, LimitStore& limits);

  FormAnswer submit(const FormDefinition& form, const FormValues& values,
                    const std::optional<UploadedFile>& file, const std::string& address);

 private:
  SubmissionStore& store_;
  Mailer& mailer_;
  UploadFolder& uploads_;
  const Settings& settings_;
  // Each submission may carry 10 MiB: bound what one address can pile up.
  std::unique_ptr<AttemptCounter> submissions_per_address_;
};

extern const std::size_t kMaxUploadBytes;  // 10 MiB

}  // namespace quorvex::server
