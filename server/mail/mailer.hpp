// Sending mail. With SMTP configured, messages go out through it from a queue
// that retries and survives restarts (and land in the outbox folder when every
// attempt failed, so none is lost); without it they are written to the outbox
// folder for the operator to read.
#pragma once

#include <filesystem>
#include <memory>

#include "core/data_layout.hpp"
#include "core/settings.hpp"
#include "mail/mail_message.hpp"

namespace quorvex::server {

class Mailer {
 public:
  virtual ~Mailer() = default;
  // Throws std::runtime_error when the message could be neither sent nor kept.
  virtual void send(const MailMessage& message) = 0;
};

std::unique_ptr<Mailer> make_mailer(const MailSettings& settings, const DataLayout& layout);

// The sender address in use: the configured one, else a local placeholder.
std::string sender_address(const MailSettings& settings);

}  // namespace quorvex::server
