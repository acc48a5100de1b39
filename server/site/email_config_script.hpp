// /config/email-config.js: the operator's e-mail service settings for the
// website forms, written as the page global EMAIL_CONFIG. The page set does
// not carry the file; the server answers it from its configuration, or 404
// when no e-mail service is configured (the forms then use their fallbacks).
#pragma once

#include <string>

#include "core/settings.hpp"
#include "http/router.hpp"

namespace quorvex::server {

inline constexpr const char* kEmailConfigPath = "/config/email-config.js";

// The script text for `emailjs` (only meaningful when it is configured).
std::string email_config_script(const EmailJsSettings& emailjs);

// An exact path, so it wins over the static pages' catch-all GET.
void add_email_config_script(Router& router, const Settings& settings);

}  // namespace quorvex::server
