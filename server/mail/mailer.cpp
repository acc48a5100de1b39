/*
 * Picks the mail backend from the settings: an empty SMTP URL selects the outbox folder alone, any
 * other value the queue, which is given the outbox path too.
 */
#include "mail/mailer.hpp"

#include "mail/mail_queue.hpp"
#include "mail/outbox_mailer.hpp"

namespace quorvex::server {

std::unique_ptr<Mailer> make_mailer(const MailSettings& settings, const DataLayout& layout) {
  if (settings.smtp_url.empty()) return std::make_unique<OutboxMailer>(layout.outbox);
  return std::make_unique<MailQueue>(settings, layout.mail_queue, layout.outbox);
}

std::string sender_address(const MailSettings& settings) {
  return settings.from.empty() ? "quorvex-server@localhost" : settings.from;
}

}  // namespace quorvex::server
