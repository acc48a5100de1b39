#include "mail/mailer.hpp"

#include <iostream>

#include "mail/outbox_mailer.hpp"
#include "mail/smtp_mailer.hpp"

namespace quorvex::server {
namespace {

class SmtpWithOutbox final : public Mailer {
 public:
  SmtpWithOutbox(const MailSettings& settings, const std::filesystem::path& outbox_dir)
      : smtp_(settings), outbox_(outbox_dir) {}

  void send(const MailMessage& message) override {
    try {
      smtp_.send(message);
    } catch (const std::runtime_error& error) {
      // The recipient is not logged: it may be a user's address.
      std::cerr << "quorvex-server: mail not sent (" << error.what()
                << "); kept in the outbox instead\n";
      outbox_.send(message);
    }
  }

 private:
  SmtpMailer smtp_;
  OutboxMailer outbox_;
};

}  // namespace

std::unique_ptr<Mailer> make_mailer(const MailSettings& settings,
                                    const std::filesystem::path& outbox_dir) {
  if (settings.smtp_url.empty()) return std::make_unique<OutboxMailer>(outbox_dir);
  return std::make_unique<SmtpWithOutbox>(settings, outbox_dir);
}

std::string sender_address(const MailSettings& settings) {
  return settings.from.empty() ? "quorvex-server@localhost" : settings.from;
}

}  // namespace quorvex::server
