/*
 * Runs the account flows: registration, log-in, sessions, profile changes and password resets by
 * mail. Calls take raw request values, check them, work on the AccountStore and return an answer
 * for the route to send. Tokens are handed out in plain text once, in an answer or a mail, while
 * the store receives only token_hash(), so every later look-up hashes the presented token first.
 * Where attempt limits apply, they come before password hashing and account look-ups, which keeps
 * refused requests cheap.
 */
#include "auth/account_service.hpp"

#include <algorithm>

#include "auth/account_checks.hpp"
#include "auth/password_policy.hpp"
#include "auth/user_json.hpp"
#include "core/clock.hpp"
#include "core/text.hpp"
#include "crypto/passwords.hpp"
#include "crypto/tokens.hpp"
#include "http/json_request.hpp"

namespace quorvex::server {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

constexpr std::int64_t kSessionSeconds = 30LL * 24 * 3600;
constexpr std::int64_t kResetSeconds = 3600;
constexpr std::int64_t kTrialMembershipSeconds = 365LL * 24 * 3600;

const char* const kSessionExpired = "登录已过期，请重新登录";
// One text for an unknown account, a wrong password and an oversized input, so the answer does not
// tell which accounts exist.
const char* const kWrongCredentials = "用户名/邮箱或密码错误";

ServiceAnswer failure(int status, const std::string& error) {
  return {status, json{{"success", false}, {"error", error}}, 0, std::nullopt, {}};
}

ServiceAnswer too_many_attempts(std::chrono::seconds wait) {
  const auto seconds = static_cast<int>(wait.count());
  // Minutes are rounded up so that nobody is told to come back too early: 120 s gives 2, 121 s
  // gives 3, and 119 s is still shown in seconds.
  const std::string when = seconds >= 120 ? std::to_string((seconds + 59) / 60) + " 分钟"
                                          : std::to_string(seconds) + " 秒";
  ServiceAnswer answer = failure(429, "尝试次数过多，请 " + when + "后再试");
  answer.retry_after_seconds = seconds;
  return answer;
}

// A trimmed optional text field: absent, null and blank all mean "not given".
std::optional<std::string> optional_trimmed(const json& body, std::string_view key) {
  auto value = optional_string(body, key);
  if (!value) return std::nullopt;
  std::string trimmed = trim(*value);
  if (trimmed.empty()) return std::nullopt;
  return trimmed;
}

bool all_digits(const std::string& text) {
  // Empty text needs its own test, as std::all_of is true for an empty range.
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

// Each counter is obtained by name from `limits`. Log-in failures count per account and per
// address; the address allowance is wider, 30 free failures against 5, as many people can share
// one address. reset_link_base is what mailed links start with, so no request decides where they
// point.
AccountService::AccountService(AccountStore& store, Mailer& mailer, const Settings& settings,
                               std::string reset_link_base, LimitStore& limits)
    : store_(store),
      mailer_(mailer),
      settings_(settings),
      reset_link_base_(std::move(reset_link_base)),
      login_per_account_(limits.attempt_counter(
          "login per account",
          {.free_failures = 5, .first_wait = 5s, .longest_wait = 15min, .window = 15min})),
      login_per_address_(limits.attempt_counter(
          "login per address",
          {.free_failures = 30, .first_wait = 5s, .longest_wait = 15min, .window = 15min})),
      reset_requests_per_account_(limits.attempt_counter(
          "reset requests per account",
          {.free_failures = 3, .first_wait = 60s, .longest_wait = 1h, .window = 1h})),
      reset_requests_per_address_(limits.attempt_counter(
          "reset requests per address",
          {.free_failures = 10, .first_wait = 60s, .longest_wait = 1h, .window = 1h})),
      reset_links_per_address_(limits.attempt_counter(
          "reset links per address",
          {.free_failures = 10, .first_wait = 1s, .longest_wait = 15min, .window = 15min})),
      // Every registration counts; the next one past the hourly allowance waits.
      registrations_per_address_(limits.attempt_counter(
          "registrations per address", {.free_failures = settings.registrations_per_hour - 1,
                                        .first_wait = 60s,
                                        .longest_wait = 1h,
                                        .window = 1h})) {}

std::optional<ServiceAnswer> AccountService::throttled(AttemptCounter& pair,
                                                       AttemptCounter& address_counter,
                                                       const std::string& pair_key,
                                                       const std::string& address_key) {
  // The longer wait decides; zero means that both counters let the attempt through.
  const auto wait =
      std::max(pair.wait_before_next(pair_key), address_counter.wait_before_next(address_key));
  if (wait.count() > 0) return too_many_attempts(wait);
  return std::nullopt;
}

ServiceAnswer AccountService::register_account(const json& body, const std::string& address) {
  require_only_fields(body, {"username", "email", "password", "phone", "nickname"});
  const auto email = optional_trimmed(body, "email");
  const auto username = optional_trimmed(body, "username");
  const auto phone = optional_trimmed(body, "phone");
  const auto nickname = optional_trimmed(body, "nickname");
  // The password is not trimmed, since blanks may be part of it; a missing one becomes "" and is
  // refused below.
  const std::string password = optional_string(body, "password").value_or("");

  // An absent e-mail is checked as "", which email_problem() must refuse: the lines below
  // dereference `email` without a further test.
  if (auto problem = email_problem(email.value_or(""))) return failure(400, *problem);
  if (username) {
    if (auto problem = username_problem(*username)) return failure(400, *problem);
  }
  if (password.empty()) return failure(400, "请输入密码");
  // Comes after the e-mail and username checks, as the password is judged against both.
  if (auto problem = password_problem(password, *email, username)) return failure(400, *problem);
  if (phone) {
    if (auto problem = phone_problem(*phone)) return failure(400, *problem);
  }
  if (nickname) {
    if (auto problem = nickname_problem(*nickname)) return failure(400, *problem);
  }

  // Counted once the request is well-formed, before the costly hash.
  if (const auto wait = registrations_per_address_->admit(address); wait.count() > 0) {
    return too_many_attempts(wait);
  }
  NewUser user{*email, username, nickname, phone, hash_password(password), std::nullopt};
  const std::int64_t now = unix_now();
  if (settings_.trial_membership) user.member_until = now + kTrialMembershipSeconds;
  remove_expired_now_and_then(now);
  // The plain token goes into the answer only; the store gets its hash, together with the new
  // user, so the account starts out with a session.
  const std::string token = new_token();
  const CreateUserResult created =
      store_.create_user(user, now, FirstSession{token_hash(token), now + kSessionSeconds});
  // There is no look-up beforehand: the outcome of create_user() decides, so nothing can change
  // between a check here and the insert.
  if (created.outcome == CreateUserOutcome::email_taken) return failure(409, "该邮箱已被注册");
  if (created.outcome == CreateUserOutcome::username_taken) return failure(409, "该用户名已被使用");

  const auto record = store_.find_by_id(created.user_id);
  if (!record) return failure(500, "注册失败，请稍后重试");
  return session_answer(*record, token, now, "注册成功");
}

ServiceAnswer AccountService::login(const json& body, const std::string& address) {
  require_only_fields(body, {"identifier", "password"});
  const std::string identifier = trim(optional_string(body, "identifier").value_or(""));
  const std::string password = optional_string(body, "password").value_or("");
  if (identifier.empty() || password.empty()) return failure(400, "请输入用户名/邮箱和密码");
  // Stops oversized input before any look-up or hash, with the same answer as wrong credentials.
  if (identifier.size() > 254 || password.size() > 1024) return failure(401, kWrongCredentials);

  // Per account at this address (so that nobody can lock another person out
  // from elsewhere), and per address across accounts (against spraying). The
  // address limit never stops an account that has no failures of its own here:
  // behind a shared address (an office, a proxy) one guesser must not lock out
  // everyone. Such an account gets its password checked; a wrong one is refused
  // as throttled and then counts against the account too.
  const std::string pair_key = identity_key(identifier) + "\n" + address;
  if (const auto wait = login_per_account_->wait_before_next(pair_key); wait.count() > 0) {
    return too_many_attempts(wait);
  }
  // Not a refusal by itself yet: the value is used again after a failed password check.
  const auto address_wait = login_per_address_->wait_before_next(address);
  if (address_wait.count() > 0 && login_per_account_->has_recent_failures(pair_key)) {
    return too_many_attempts(address_wait);
  }

  // Usernames cannot contain "@", so its presence decides the look-up.
  const bool is_email = identifier.find('@') != std::string::npos;
  const auto user =
      is_email ? store_.find_by_email(identifier) : store_.find_by_username(identifier);
  bool accepted = false;
  if (user) {
    accepted = verify_password(password, user->password_hash);
  } else {
    // Unknown accounts also go through a password check, so that the time taken does not show
    // whether the account exists.
    verify_against_dummy(password);
  }
  if (!accepted) {
    login_per_account_->record_failure(pair_key);
    login_per_address_->record_failure(address);
    if (address_wait.count() > 0) return too_many_attempts(address_wait);
    return failure(401, kWrongCredentials);
  }
  // Only this account's count is cleared. The address keeps its failures, or one successful log-in
  // would wipe out those made on other accounts.
  login_per_account_->forget(pair_key);
  return start_session_answer(*user, "登录成功");
}

ServiceAnswer AccountService::start_session_answer(const UserRecord& user, const char* message) {
  const std::int64_t now = unix_now();
  remove_expired_now_and_then(now);
  const std::string token = new_token();
  // The password was checked against `user.password_hash`; a reset that
  // changed it since leaves this log-in with the old password refused.
  if (!store_.start_session(user.id, user.password_hash, token_hash(token), now,
                            now + kSessionSeconds)) {
    return failure(401, kWrongCredentials);
  }
  return session_answer(user, token, now, message);
}

ServiceAnswer AccountService::session_answer(const UserRecord& user, const std::string& token,
                                             std::int64_t now, const char* message) {
  // In a log-in the record was read before the session was stored, so the new time is set by hand
  // on a copy.
  UserRecord logged_in = user;
  logged_in.last_login_at = now;
  json record = user_json(logged_in, now);
  record["token"] = token;
  return {200, json{{"success", true}, {"message", message}, {"user", record}}, 0, user.id, {}};
}

std::optional<UserRecord> AccountService::session_user(const std::string& authorization) {
  const std::string token = bearer_token(authorization);
  // A string that is not shaped like a token is dropped without touching the store.
  if (!looks_like_token(token)) return std::nullopt;
  return store_.find_session_user(token_hash(token), unix_now());
}

ServiceAnswer AccountService::logout(const std::string& authorization) {
  const std::string token = bearer_token(authorization);
  std::optional<std::int64_t> ended;
  // Log-out answers 200 also for a malformed token; `ended` then stays empty and the answer names
  // no user.
  if (looks_like_token(token)) ended = store_.end_session(token_hash(token));
  return {200, json{{"success", true}, {"message", "已安全退出"}}, 0, ended, {}};
}

ServiceAnswer AccountService::me(const std::string& authorization) {
  const auto user = session_user(authorization);
  // No header at all is answered as not logged in; a header without a live session is reported as
  // expired.
  if (!user) return failure(401, authorization.empty() ? "请先登录" : kSessionExpired);
  return {200, json{{"success", true}, {"user", user_json(*user, unix_now())}}, 0, user->id, {}};
}

ServiceAnswer AccountService::update_profile(const std::string& authorization, const json& body) {
  const auto user = session_user(authorization);
  if (!user) return failure(401, authorization.empty() ? "请先登录" : kSessionExpired);
  require_only_fields(body, {"nickname", "phone"});

  ProfileChange change;
  // A field that is absent from the body keeps its stored value; the change flags tell the store
  // which ones were given.
  if (body.contains("nickname")) {
    change.change_nickname = true;
    change.nickname = optional_trimmed(body, "nickname");
    // A blank nickname is checked as "" and so refused by the 1 to 32 character rule, while a
    // blank phone below removes the number.
    if (auto problem = nickname_problem(change.nickname.value_or("")))
      return failure(400, *problem);
  }
  if (body.contains("phone")) {
    change.change_phone = true;
    change.phone = optional_trimmed(body, "phone");  // empty: the phone is removed
    if (change.phone) {
      if (auto problem = phone_problem(*change.phone)) return failure(400, *problem);
    }
  }
  const auto updated = store_.update_profile(user->id, change);
  if (!updated) return failure(401, kSessionExpired);
  return {
      200,
      json{{"success", true}, {"message", "更新成功"}, {"user", user_json(*updated, unix_now())}},
      0,
      updated->id,
      {}};
}

ServiceAnswer AccountService::forgot_password(const json& body, const std::string& address) {
  require_only_fields(body, {"identifier"});
  const std::string identifier = trim(optional_string(body, "identifier").value_or(""));
  if (identifier.empty()) return failure(400, "请输入邮箱或手机号");

  // Every request counts (not only failures): each one may send a mail.
  const std::string pair_key = identity_key(identifier) + "\n" + address;
  // Both limits are checked before anything is recorded, so a refused request is not itself
  // counted.
  if (auto refused = throttled(*reset_requests_per_account_, *reset_requests_per_address_, pair_key,
                               address)) {
    return *refused;
  }
  reset_requests_per_account_->record_failure(pair_key);
  reset_requests_per_address_->record_failure(address);

  // The same answer whether or not an account exists, and in the same time:
  // the look-up, the stored token and the mail all come after it.
  ServiceAnswer answer{
      200,
      json{{"success", true},
           {"message", "如果该账户存在，重置链接已发送到其注册邮箱，1 小时内有效"}},
      0,
      std::nullopt,
      {}};
  // Runs after this function has returned, so it holds its own copy of the identifier; the service
  // itself must still exist then.
  answer.after_answer = [this, identifier] { mail_reset_links(identifier); };
  return answer;
}

void AccountService::mail_reset_links(const std::string& identifier) {
  std::vector<UserRecord> users;
  if (identifier.size() <= 254) {
    if (identifier.find('@') != std::string::npos) {
      if (auto user = store_.find_by_email(identifier)) users.push_back(*user);
    } else if (all_digits(identifier)) {
      // One phone number can belong to several accounts; each gets its own link.
      users = store_.find_by_phone(identifier);
    } else if (auto user = store_.find_by_username(identifier)) {
      users.push_back(*user);
    }
  }
  const std::int64_t unix_time = unix_now();
  for (const UserRecord& user : users) send_reset_mail(user, unix_time);
}

void AccountService::send_reset_mail(const UserRecord& user, std::int64_t now) {
  const std::string token = new_token();
  // Stored before the mail goes out, so the link works as soon as it arrives. The same `now`
  // serves all mails of one request.
  store_.add_password_reset(user.id, token_hash(token), now, now + kResetSeconds);
  const std::string link = reset_link_base_ + "/api/auth/reset-password?token=" + token;
  MailMessage message;
  message.from = sender_address(settings_.mail);
  message.to = user.email;
  message.subject = "Quorvex 密码重置";
  message.text =
      "您好，\n\n"
      "我们收到了重置您 Quorvex 账户密码的请求。请在 1 小时内打开下面的链接设置新密码"
      "（链接只能使用一次）：\n\n" +
      link +
      "\n\n如果这不是您本人的操作，请忽略本邮件，您的密码不会改变。\n\n"
      "澄岳科技 Quorvex\n";
  mailer_.send(message);
}

bool AccountService::reset_link_valid(const std::string& token) {
  // Only looks the token up and does not use up the link, so a check beforehand leaves the later
  // reset possible.
  return looks_like_token(token) && store_.find_password_reset(token_hash(token), unix_now());
}

ResetResult AccountService::reset_password(const std::string& token, const std::string& password,
                                           const std::string& confirmation,
                                           const std::string& address) {
  // Only the address can be limited here, as a bad token names no account.
  if (const auto wait = reset_links_per_address_->wait_before_next(address); wait.count() > 0) {
    return {ResetOutcome::too_many_attempts,
            too_many_attempts(wait).body["error"].get<std::string>()};
  }
  const std::int64_t unix_time = unix_now();
  // A malformed token, an unknown one and a vanished user all end in the same empty `user`, and
  // only this case counts as a failure.
  const auto user_id = looks_like_token(token)
                           ? store_.find_password_reset(token_hash(token), unix_time)
                           : std::nullopt;
  const auto user = user_id ? store_.find_by_id(*user_id) : std::nullopt;
  if (!user) {
    reset_links_per_address_->record_failure(address);
    return {ResetOutcome::invalid_link, "重置链接无效或已过期，请重新申请。"};
  }
  // Password mistakes are reported after the link check and leave the token unused, so the user
  // can correct them with the same link.
  if (password != confirmation) return {ResetOutcome::refused_password, "两次输入的密码不一致"};
  if (auto problem = password_problem(password, user->email, user->username)) {
    return {ResetOutcome::refused_password, *problem};
  }
  // The store decides again as the link is used: another request with the same token may have
  // finished first, for instance during the hashing.
  if (!store_.complete_password_reset(token_hash(token), hash_password(password), unix_time)) {
    return {ResetOutcome::invalid_link, "重置链接无效或已过期，请重新申请。"};
  }
  return {ResetOutcome::done, "密码已重置，请使用新密码登录。"};
}

void AccountService::remove_expired_now_and_then(std::int64_t now) {
  std::int64_t last = last_cleanup_.load();
  // Cleans up at most once per 3600 s: when several threads get here together, the exchange
  // succeeds for one, and the others find the value changed and return.
  if (now - last < 3600 || !last_cleanup_.compare_exchange_strong(last, now)) return;
  store_.remove_expired(now);
}

}  // namespace quorvex::server
