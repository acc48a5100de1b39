/*
 * Lets an AI request through in two steps: admit_member checks session and membership from the
 * headers, then enter takes a forwarding slot, a place among the user's open requests and a turn
 * of the per-minute budget, in that order. The member found in the first step travels in the
 * request's admission, where caller reads it back. The open-request place hangs on the slot, so
 * giving back the slot returns both.
 */
#include "proxy/ai_gate.hpp"

#include "proxy/proxy_errors.hpp"
#include "proxy/proxy_log.hpp"

namespace quorvex::server {

// The gate's own limiter and cap are built either way. The two references settle here which one
// counts, so enter never has to ask whether counting is shared.
AiGate::AiGate(const Settings& settings, const SessionVerifier& sessions,
               RequestRateLimit* shared_rate_limit, AiEvents events,
               OpenRequestCap* shared_open_requests)
    : settings_(settings),
      sessions_(sessions),
      own_rate_limiter_(settings.proxy_requests_per_minute, settings.proxy_request_burst),
      rate_limiter_(shared_rate_limit ? *shared_rate_limit : own_rate_limiter_),
      own_open_requests_(settings.proxy_open_requests_per_user),
      open_requests_(shared_open_requests ? *shared_open_requests : own_open_requests_),
      slots_(forward_capacity(settings.worker_threads)),
      events_(std::move(events)) {}

// Returns nullopt to let the request go on. An absent header is answered without a session lookup.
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
  // Set before the membership check, so the 402 answer carries the user's id; a 401 has no user to
  // name.
  refusal.user_id = user->id;
  if (!user->is_member) {
    answer_error(refusal, 402, kMembershipRequiredText);
    return refusal;
  }
  request.admission = std::make_shared<SessionUser>(*user);
  return std::nullopt;
}

// An exception from the lookup passes through: the caller must not read it as a "no".
bool AiGate::still_admitted(std::string_view authorization) const {
  const std::optional<SessionUser> user = sessions_.verify(authorization);
  return user && user->is_member;
}

// Call it only after admit_member let the request through: any_cast throws unless the admission
// holds exactly this shared_ptr type.
const SessionUser& AiGate::caller(const Request& request) {
  return *std::any_cast<std::shared_ptr<SessionUser>>(request.admission);
}

AiGate::Entry AiGate::enter(const SessionUser& user, const std::string& what,
                            const std::function<Response(int, const std::string&)>& answer) {
  // On return either the slot or the refusal is set, not both.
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
  // Also before the rate limiter, for the same reason.
  const std::optional<std::int64_t> lease = open_requests_.try_take(user.id);
  if (!lease) {
    // No lease is tied to the slot yet, so this frees only the forwarding place.
    entry.slot.reset();
    log_proxy_note(what + " refused: user " + std::to_string(user.id) + " has " +
                   std::to_string(settings_.proxy_open_requests_per_user) + " requests open");
    Response crowded = answer(429, "同时进行的 AI 请求过多：每位用户最多 " +
                                       std::to_string(settings_.proxy_open_requests_per_user) +
                                       " 个，请等前面的回答结束后再试。");
    crowded.headers.set("Retry-After", "5");
    crowded.close = true;
    entry.refusal = std::move(crowded);
    events_.refused("ai_open");
    return entry;
  }
  // From here on, dropping the slot also returns the lease, on each later path. The callback holds
  // `this`, so the gate must outlive the slot.
  entry.slot->also_on_release([this, lease = *lease] { open_requests_.give_back(lease); });
  if (const auto wait = rate_limiter_.try_acquire(user.id)) {
    entry.slot.reset();
    Response limited = answer(
        429, "请求过于频繁：每分钟最多 " + std::to_string(settings_.proxy_requests_per_minute) +
                 " 次 AI 请求（可连续 " + std::to_string(settings_.proxy_request_burst) +
                 " 次），请 " + std::to_string(wait->count()) + " 秒后再试。");
    limited.headers.set("Retry-After", std::to_string(wait->count()));
    limited.close = true;
    entry.refusal = std::move(limited);
    events_.refused("ai_rate");
  }
  return entry;
}

}  // namespace quorvex::server
