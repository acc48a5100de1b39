// Writes each message as one .eml file into the outbox folder.
#pragma once

#include <filesystem>

#include "mail/mailer.hpp"

namespace quorvex::server {

class OutboxMailer final : public Mailer {
 public:
  explicit OutboxMailer(std::filesystem::path outbox_dir);
  void send(const MailMessage& message) override;

 private:
  std::filesystem::path outbox_dir_;
};

}  // namespace quorvex::server
