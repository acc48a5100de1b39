/*
 * Turns a user record and a given time into JSON, with absent optional fields written as null and
 * times as ISO 8601 text.
 */
#include "auth/user_json.hpp"

#include "core/clock.hpp"

namespace quorvex::server {
namespace {

nlohmann::json optional_value(const std::optional<std::string>& value) {
  return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}

nlohmann::json optional_time(const std::optional<std::int64_t>& value) {
  return value ? nlohmann::json(iso8601_utc(*value)) : nlohmann::json(nullptr);
}

}  // namespace

// The comparison is strict: a membership that ends exactly at `now` is over, and no end time means
// no member.
bool is_member(const UserRecord& user, std::int64_t now) {
  return user.member_until && *user.member_until > now;
}

nlohmann::json user_json(const UserRecord& user, std::int64_t now) {
  nlohmann::json record = {
      {"id", user.id},
      {"email", user.email},
      {"username", optional_value(user.username)},
      {"nickname", optional_value(user.nickname)},
      {"phone", optional_value(user.phone)},
      {"created_at", iso8601_utc(user.created_at)},
      {"last_login_at", optional_time(user.last_login_at)},
      {"is_member", is_member(user, now)},
      {"subscription_expires_at", optional_time(user.member_until)},
  };
  // Without a photo the key is left out, unlike the optional fields above, which become null.
  if (user.photo) record["photo"] = *user.photo;
  return record;
}

}  // namespace quorvex::server
