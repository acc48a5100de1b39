// What a new password must satisfy: at least 8 characters, at most 128, not one
// of the most common passwords, not the account's own e-mail or user name.
// No composition rules (they make passwords harder to remember, not to guess).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quorvex::server {

// The user-facing reason the password is refused, or nothing when it is fine.
std::optional<std::string> password_problem(std::string_view password, const std::string& email,
                                            const std::optional<std::string>& username);

}  // namespace quorvex::server
