#include "mail/outbox_mailer.hpp"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <stdexcept>

#include "crypto/tokens.hpp"

namespace quorvex::server {

OutboxMailer::OutboxMailer(std::filesystem::path outbox_dir) : outbox_dir_(std::move(outbox_dir)) {}

void OutboxMailer::send(const MailMessage& message) {
  const std::string text = format_message(message);
  const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
  // Time first, so that a listing shows the messages in order; random part, so
  // that two at once never collide.
  const std::string name = std::to_string(millis) + "-" + new_token().substr(0, 12);
  const auto partial = outbox_dir_ / (name + ".part");
  const auto final_path = outbox_dir_ / (name + ".eml");
  {
    std::ofstream out(partial, std::ios::binary);
    out << text;
    out.flush();
    if (!out) throw std::runtime_error("cannot write to the mail outbox " + outbox_dir_.string());
  }
  // A reader never sees a half-written message.
  std::filesystem::rename(partial, final_path);
}

}  // namespace quorvex::server
