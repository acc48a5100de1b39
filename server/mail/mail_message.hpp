// A plain-text e-mail and its RFC 5322 form (UTF-8, base64 body).
#pragma once

#include <string>

namespace quorvex::server {

struct MailMessage {
  std::string from;
  std::string to;
  std::string reply_to;  // empty: none
  std::string subject;
  std::string text;  // line breaks as "\n"
};

// The message as it goes over SMTP or into the outbox, with CRLF line ends.
// Throws std::invalid_argument when an address or the subject holds a line
// break (it would smuggle in headers).
std::string format_message(const MailMessage& message);

}  // namespace quorvex::server
