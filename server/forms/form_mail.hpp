// The e-mail that tells staff about a form submission, laid out like the
// mails the website's own forms send.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "forms/form_definitions.hpp"
#include "mail/mail_message.hpp"

namespace quorvex::server {

struct StoredUpload {
  std::string original_name;  // as the sender named it
  std::string stored_name;    // under the data directory's uploads/
};

// Subject "【<display name>】新的表单提交" and the body of the form's type.
MailMessage form_mail(const FormDefinition& form, const FormValues& values,
                      const std::optional<StoredUpload>& upload, std::int64_t submission_id,
                      std::int64_t submitted_at);

}  // namespace quorvex::server
