/*
 * Renders a mail as the text to send: headers, a blank line, then the body in base64. The fields
 * are checked for line breaks before anything is assembled, so a refused message yields no partial
 * output. Subject and body are encoded, while the addresses go into their headers as given.
 */
#include "mail/mail_message.hpp"

#include <sodium.h>

#include <ctime>
#include <stdexcept>
#include <string_view>

#include "crypto/sodium_init.hpp"
#include "crypto/tokens.hpp"

namespace quorvex::server {
namespace {

std::string base64(std::string_view bytes) {
  ensure_sodium();
  // The length libsodium reports includes the terminating zero: 3 bytes need 5 characters here and
  // leave 4 after the pop.
  std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  out.pop_back();  // the terminating zero
  return out;
}

void require_single_line(std::string_view value, const char* what) {
  if (value.find_first_of("\r\n") != std::string_view::npos) {
    throw std::invalid_argument(std::string("mail ") + what + " holds a line break");
  }
}

std::string crlf_lines(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Dropping every CR first makes "a\r\nb" and "a\nb" both come out as "a\r\nb"; a CR with no LF
    // after it disappears.
    if (text[i] == '\r') continue;
    if (text[i] == '\n')
      out += "\r\n";
    else
      out += text[i];
  }
  return out;
}

std::string rfc5322_date() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char buffer[64];
  std::strftime(buffer, sizeof buffer, "%a, %d %b %Y %H:%M:%S +0000", &utc);
  return buffer;
}

std::string domain_of(const std::string& address) {
  const auto at = address.rfind('@');
  std::string domain = at == std::string::npos ? "localhost" : address.substr(at + 1);
  if (!domain.empty() && domain.back() == '>') domain.pop_back();
  return domain.empty() ? "localhost" : domain;
}

}  // namespace

std::string format_message(const MailMessage& message) {
  require_single_line(message.from, "sender");
  require_single_line(message.to, "recipient");
  require_single_line(message.reply_to, "reply address");
  require_single_line(message.subject, "subject");
  const std::string encoded_body = base64(crlf_lines(message.text));
  std::string out;
  out += "From: " + message.from + "\r\n";
  out += "To: " + message.to + "\r\n";
  if (!message.reply_to.empty()) out += "Reply-To: " + message.reply_to + "\r\n";
  out += "Subject: =?UTF-8?B?" + base64(message.subject) + "?=\r\n";
  out += "Date: " + rfc5322_date() + "\r\n";
  out += "Message-ID: <" + new_token().substr(0, 32) + "@" + domain_of(message.from) + ">\r\n";
  out += "MIME-Version: 1.0\r\n";
  out += "Content-Type: text/plain; charset=UTF-8\r\n";
  out += "Content-Transfer-Encoding: base64\r\n";
  out += "\r\n";
  // A line holds at most 76 base64 characters, the MIME limit, which carry 57 bytes of text; an
  // empty body adds no line.
  for (std::size_t i = 0; i < encoded_body.size(); i += 76) {
    out += encoded_body.substr(i, 76) + "\r\n";
  }
  return out;
}

}  // namespace quorvex::server
