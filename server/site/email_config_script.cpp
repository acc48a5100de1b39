#include "site/email_config_script.hpp"

#include <nlohmann/json.hpp>

namespace quorvex::server {

std::string email_config_script(const EmailJsSettings& emailjs) {
  nlohmann::json config = {
      {"publicKey", emailjs.public_key},
      {"serviceId", emailjs.service_id},
      {"templates", emailjs.templates},
      {"recipientEmail", emailjs.recipient_email},
  };
  if (!emailjs.api_origin.empty()) config["apiOrigin"] = emailjs.api_origin;
  // Escaping "<", ">" and "&" keeps the text inert should a page ever inline it;
  // JSON is valid JavaScript, so the values arrive exactly as configured.
  std::string literal = config.dump(2, ' ', true);
  std::string safe;
  safe.reserve(literal.size());
  for (char c : literal) {
    if (c == '<')
      safe += "\\u003c";
    else if (c == '>')
      safe += "\\u003e";
    else if (c == '&')
      safe += "\\u0026";
    else
      safe += c;
  }
  return "// E-mail service settings of this server's website forms.\nwindow.EMAIL_CONFIG = " +
         safe + ";\n";
}

namespace {

Response email_config_answer(const EmailJsSettings& emailjs) {
  Response response;
  response.headers.set("X-Content-Type-Options", "nosniff");
  response.headers.set("Cache-Control", "no-cache");
  if (!emailjs.configured()) {
    response.status = 404;
    response.set_content("no e-mail service is configured\n", "text/plain; charset=utf-8");
    return response;
  }
  response.set_content(email_config_script(emailjs), "text/javascript; charset=utf-8");
  return response;
}

}  // namespace

void add_email_config_script(Router& router, const Settings& settings) {
  // Built once from the settings; answering it never blocks (the I/O thread answers).
  router.get(kEmailConfigPath, answer_with([emailjs = settings.emailjs](const Request&) {
               return email_config_answer(emailjs);
             }));
}

}  // namespace quorvex::server
