// How the AI routes learn who is calling: the account service checks the
// bearer token and reports the user and whether their membership is active.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorvex::server {

struct SessionUser {
  std::int64_t id = 0;
  std::string email;
  std::string username;
  bool is_member = false;  // membership expiry lies in the future
};

class SessionVerifier {
 public:
  virtual ~SessionVerifier() = default;
  // `authorization` is the raw Authorization header ("Bearer <token>").
  // Nothing when the header is missing, malformed, unknown, expired or revoked.
  virtual std::optional<SessionUser> verify(std::string_view authorization) const = 0;
};

}  // namespace quorvex::server
