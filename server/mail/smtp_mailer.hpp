// Sends messages through an SMTP server with libcurl.
#pragma once

#include <atomic>

#include "mail/mailer.hpp"

namespace quorvex::server {

class SmtpMailer final : public Mailer {
 public:
  // A transfer gives up soon after `cancel` turns true (the server is stopping).
  explicit SmtpMailer(MailSettings settings, const std::atomic<bool>* cancel = nullptr);
  void send(const MailMessage& message) override;

 private:
  MailSettings settings_;
  const std::atomic<bool>* cancel_;
};

}  // namespace quorvex::server
