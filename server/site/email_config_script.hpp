// /config/email-config.js: the operator's e-mail service settings for the
// website forms, written as the page global EMAIL_CONFIG. The page set does
// not carry the file; the server answers it from its configuration, or 404
// when no e-mail service is configured (the forms then use their fallbacks).
#pragma once

#include <httplib.h>

#include <string>

#include "core/settings.hpp"

namespace quorvex::server {

inline constexpr const char* kEmailConfigPath = "/config/email-config.js";

// The script text for `emailjs` (only meaningful when it is configured).
std::string email_config_script(const EmailJsSettings& emailjs);

// Register before the static pages, which take every GET that is left.
void register_email_config_script(httplib::Server& http, const Settings& settings);

}  // namespace quorvex::server
