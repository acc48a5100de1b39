/*
 * Resolves the header through AccountService::session_user and reduces the record to a
 * SessionUser, with membership judged at call time and a missing user name becoming empty.
 */
#include "auth/store_session_verifier.hpp"

#include "auth/user_json.hpp"
#include "core/clock.hpp"

namespace quorvex::server {

std::optional<SessionUser> StoreSessionVerifier::verify(std::string_view authorization) const {
  const auto user = service_.session_user(std::string(authorization));
  if (!user) return std::nullopt;
  return SessionUser{user->id, user->email, user->username.value_or(""),
                     is_member(*user, unix_now())};
}

}  // namespace quorvex::server
