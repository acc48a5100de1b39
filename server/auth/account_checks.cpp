/*
 * Validates the account fields a user types and returns the first problem found as a text for the
 * page. The checks are pure functions without shared state, so they may run in any order. Lengths
 * of names are counted in characters through utf8_length, which also rejects malformed UTF-8,
 * while the e-mail limit counts bytes.
 */
#include "auth/account_checks.hpp"

#include <algorithm>

#include "core/identity_text.hpp"
#include "core/text.hpp"

namespace quorvex::server {
namespace {

// Works on single bytes: those above 0x7F pass, so non-ASCII addresses are left to the UTF-8 check
// in email_problem.
bool is_address_character(char c) {
  const auto byte = static_cast<unsigned char>(c);
  // No blanks, controls or the characters that delimit addresses in mail headers.
  return byte > 0x20 && byte != 0x7F &&
         std::string_view("@<>,;\"()[]\\").find(c) == std::string_view::npos;
}

}  // namespace

std::optional<std::string> email_problem(const std::string& email) {
  if (email.empty()) return "请输入邮箱";
  const auto at = email.find('@');
  const bool one_at = at != std::string::npos && email.find('@', at + 1) == std::string::npos;
  const std::string local = one_at ? email.substr(0, at) : "";
  const std::string domain = one_at ? email.substr(at + 1) : "";
  const auto dot = domain.rfind('.');
  const bool shaped =
      one_at && !local.empty() && dot != std::string::npos && dot > 0 && dot + 1 < domain.size();
  const auto valid_part = [](const std::string& part) {
    return std::all_of(part.begin(), part.end(), is_address_character);
  };
  if (!shaped || !valid_part(local) || !valid_part(domain) || !utf8_length(email) ||
      has_invisible_or_bidi_character(email)) {
    return "邮箱格式不正确";
  }
  if (email.size() > 254) return "邮箱地址过长";
  return std::nullopt;
}

std::optional<std::string> username_problem(const std::string& username) {
  const auto length = utf8_length(username);
  const bool allowed_characters =
      length && !has_control_character(username) &&
      username.find_first_of("@ \t") == std::string::npos &&
      username.find("\xE3\x80\x80") == std::string::npos;  // ideographic space
  // The order matters: length is empty for malformed UTF-8, and allowed_characters is then false,
  // so it is not dereferenced.
  if (!allowed_characters || *length < 2 || *length > 32) {
    return "用户名需为 2-32 个字符，且不能包含 @ 或空格";
  }
  // Zero-width and direction-changing characters make names that look like others.
  if (has_invisible_or_bidi_character(username)) return "用户名包含无效字符";
  return std::nullopt;
}

std::optional<std::string> phone_problem(const std::string& phone) {
  const bool digits = phone.size() == 11 && std::all_of(phone.begin(), phone.end(), [](char c) {
                        return c >= '0' && c <= '9';
                      });
  if (!digits) return "请输入正确的 11 位手机号";
  return std::nullopt;
}

std::optional<std::string> nickname_problem(const std::string& nickname) {
  if (nickname.empty()) return "请输入昵称";
  const auto length = utf8_length(nickname);
  if (!length || has_invisible_or_bidi_character(nickname)) return "昵称包含无效字符";
  if (*length > 32) return "昵称最多 32 个字符";
  return std::nullopt;
}

}  // namespace quorvex::server
