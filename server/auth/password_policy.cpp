/*
 * Checks a new password for length, then commonness, then identity, and returns the message of the
 * first failure.
 */
#include "auth/password_policy.hpp"

#include "auth/common_passwords.hpp"
#include "core/text.hpp"
#include "db/account_store.hpp"

namespace quorvex::server {

std::optional<std::string> password_problem(std::string_view password, const std::string& email,
                                            const std::optional<std::string>& username) {
  const auto length = utf8_length(password);
  if (!length) return "密码包含无效字符";
  if (*length < 8) return "密码至少需要 8 个字符";
  if (*length > 128) return "密码最多 128 个字符";
  if (is_common_password(password)) return "该密码过于常见，很容易被猜中，请换一个";
  // Both sides go through identity_key, so they are compared in the same form; an absent user name
  // is skipped.
  const std::string key = identity_key(std::string(password));
  if (key == identity_key(email) || (username && key == identity_key(*username))) {
    return "密码不能与邮箱或用户名相同";
  }
  return std::nullopt;
}

}  // namespace quorvex::server
