// The small page behind the mailed reset link: a form for the new password,
// and the page that reports the result.
#pragma once

#include <string>

namespace quorvex::server {

// The form; `error` (may be empty) is shown above it.
std::string reset_form_page(const std::string& token, const std::string& error);

// A page with one message and a hint where to go next.
std::string reset_message_page(const std::string& message, bool success);

// Headers the reset pages carry: no scripts, no framing, no referrer with the token.
extern const char* const kResetPageSecurityPolicy;

}  // namespace quorvex::server
