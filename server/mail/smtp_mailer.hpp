// Sends messages through an SMTP server with libcurl.
#pragma once

#include "mail/mailer.hpp"

namespace quorvex::server {

class SmtpMailer final : public Mailer {
 public:
  explicit SmtpMailer(MailSettings settings);
  void send(const MailMessage& message) override;

 private:
  MailSettings settings_;
};

}  // namespace quorvex::server
