// The SessionVerifier the AI routes use: the account service's own sessions.
#pragma once

#include "auth/account_service.hpp"
#include "core/session_verifier.hpp"

namespace quorvex::server {

class StoreSessionVerifier final : public SessionVerifier {
 public:
  explicit StoreSessionVerifier(AccountService& service) : service_(service) {}
  std::optional<SessionUser> verify(std::string_view authorization) const override;

 private:
  AccountService& service_;
};

}  // namespace quorvex::server
