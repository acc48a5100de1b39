#include "proxy/ai_gate.hpp"

#include "proxy/proxy_errors.hpp"
#include "proxy/proxy_log.hpp"

namespace quorvex::server {

AiGate::AiGate(const Settings& settings, const SessionVerifier& sessions,
               RequestRateLimit* shared_rate_limit, AiEvents events)
    : settings_(settings),
      sessions_(sessions),
      own_rate_limiter_(settings.proxy_requests_per_minute),
      rate_limiter_(shared_rate_limit ? *shared_rate_limit : own_rate_limiter_),
      slots_(forward_capacity(settings.worker_threads)),
      events_(std::move(events)) {}

std::optional<Response> AiGate::admit_member(Request& request) const {
  const std::string authorization = request.header("Authorization");
  std::optional<SessionUser> user;
  if (!authorization.empty()) user = sessions_.verify(authorization);
  Response refusal;
  refusal.close = true;
  if (!user) {
    answer_error(refusal, 401, authorization.empty() ? kMissingTokenText : kInvalidTokenText);
    return refusal;
  }
  refusal.user_id = user->id;
  if (!user->is_member) {
    answer_error(refusal, 402, kMembershipRequiredText);
    return refusal;
  }
  request.admission = std::make_shared<SessionUser>(*user);
  return std::nullopt;
}

const SessionUser& AiGate::caller(const Request& request) {
  return *std::any_cast<std::shared_ptr<SessionUser>>(request.admission);
}

AiGate::Entry AiGate::enter(const SessionUser& user, const std::string& what,
                            const std::function<Response(int, const std::string&)>& answer) {
  Entry entry;
  // Before the rate limiter: a request turned away for lack of room costs the
  // user nothing.
  entry.slot = slots_.try_take();
  if (!entry.slot) {
    log_proxy_note(what + " busy: user " + std::to_string(user.id) + " turned away, " +
                   std::to_string(slots_.open()) + " requests open");
    Response busy = answer(503, "AI 服务繁忙，请稍后再试。");
    busy.headers.set("Retry-After", "5");
    busy.close = true;
    entry.refusal = std::move(busy);
    events_.refused("ai_busy");
    return entry;
  }
  if (const auto wait = rate_limiter_.try_acquire(user.id)) {
    entry.slot.reset();
    Response limited = answer(429, "请求过于频繁：每分钟最多 " +
                                       std::to_string(settings_.proxy_requests_per_minute) +
                                       " 次 AI 请求，请 " + std::to_string(wait->count()) +
                                       " 秒后再试。");
    limited.headers.set("Retry-After", std::to_string(wait->count()));
    limited.close = true;
    entry.refusal = std::move(limited);
    events_.refused("ai_rate");
  }
  return entry;
}

}  // namespace quorvex::server
