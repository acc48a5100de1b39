// The account service behind /api/auth: registration, log-in by user name or
// e-mail, sessions, the profile, and password reset by mailed link. Every answer
// is {success, error?, message?, user?} with the HTTP status that goes with it.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "core/attempt_counter.hpp"
#include "core/settings.hpp"
#include "db/account_store.hpp"
#include "mail/mailer.hpp"

namespace quorvex::server {

struct ServiceAnswer {
  int status = 200;
  nlohmann::json body;
  int retry_after_seconds = 0;  // set with status 429
  // The account the request turned out to be for, for the access log.
  std::optional<std::int64_t> user_id;
  // Work that must not show in how long the answer took (looking an account
  // up and mailing it): the route runs it after the answer has been handed over.
  std::function<void()> after_answer;
};

enum class ResetOutcome { done, invalid_link, refused_password, too_many_attempts };

struct ResetResult {
  ResetOutcome outcome = ResetOutcome::invalid_link;
  std::string message;  // the user-facing text
};

class AccountService {
 public:
  // `reset_link_base` is the origin that serves /api/auth/reset-password.
  // `limits` keeps the attempt limits (shared between servers on PostgreSQL).
  AccountService(AccountStore& store, Mailer& mailer, const Settings& settings,
                 std::string reset_link_base, LimitStore& limits);

  // `body` is the parsed request; `address` the client's, for the attempt limits.
  ServiceAnswer register_account(const nlohmann::json& body, const std::string& address);
  ServiceAnswer login(const nlohmann::json& body, const std::string& address);
  ServiceAnswer logout(const std::string& authorization);
  ServiceAnswer me(const std::string& authorization);
  ServiceAnswer update_profile(const std::string& authorization, const nlohmann::json& body);
  ServiceAnswer forgot_password(const nlohmann::json& body, const std::string& address);

  // The reset page behind the mailed link.
  bool reset_link_valid(const std::string& token);
  ResetResult reset_password(const std::string& token, const std::string& password,
                             const std::string& confirmation, const std::string& address);

  // The user behind an "Authorization: Bearer …" header, when the session is valid.
  std::optional<UserRecord> session_user(const std::string& authorization);

 private:
  ServiceAnswer start_session_answer(const UserRecord& user, const char* message);
  // The answer that hands a new session's `token` to the page.
  ServiceAnswer session_answer(const UserRecord& user, const std::string& token, std::int64_t now,
                               const char* message);
  std::optional<ServiceAnswer> throttled(AttemptCounter& pair, AttemptCounter& address_counter,
                                         const std::string& pair_key,
                                         const std::string& address_key);
  void send_reset_mail(const UserRecord& user, std::int64_t now);
  void mail_reset_links(const std::string& identifier);
  void remove_expired_now_and_then(std::int64_t now);

  AccountStore& store_;
  Mailer& mailer_;
  const Settings& settings_;
  std::string reset_link_base_;

  std::unique_ptr<AttemptCounter> login_per_account_;
  std::unique_ptr<AttemptCounter> login_per_address_;
  std::unique_ptr<AttemptCounter> reset_requests_per_account_;
  std::unique_ptr<AttemptCounter> reset_requests_per_address_;
  std::unique_ptr<AttemptCounter> reset_links_per_address_;
  std::unique_ptr<AttemptCounter> registrations_per_address_;
  std::atomic<std::int64_t> last_cleanup_{0};
};

}  // namespace quorvex::server
