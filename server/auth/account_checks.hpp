// Checks of the account fields a user types. Each returns the user-facing
// reason a value is refused, or nothing when it is fine. Values arrive trimmed.
#pragma once

#include <optional>
#include <string>

namespace quorvex::server {

std::optional<std::string> email_problem(const std::string& email);
// 2 to 32 characters; no "@" (log-in tells names and e-mails apart by it), no blanks.
std::optional<std::string> username_problem(const std::string& username);
// Exactly 11 digits.
std::optional<std::string> phone_problem(const std::string& phone);
// 1 to 32 characters.
std::optional<std::string> nickname_problem(const std::string& nickname);

}  // namespace quorvex::server
