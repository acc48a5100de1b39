// The one gate in front of every AI route (/api/proxy and /api/asr): a valid
// session of a member, a place among the requests open to the providers, and
// the per-user budget of requests per minute. Both routes share one gate, so
// speech uploads and chats draw on the same places and the same budget.
#pragma once

#include <any>
#include <memory>
#include <optional>
#include <string>

#include "core/session_verifier.hpp"
#include "core/settings.hpp"
#include "http/http_message.hpp"
#include "proxy/ai_events.hpp"
#include "proxy/forward_slots.hpp"
#include "proxy/rate_limiter.hpp"
#include "proxy/user_open_requests.hpp"

namespace quorvex::server {

class AiGate {
 public:
  // `shared_rate_limit` and `shared_open_requests`: the per-user budget and
  // cap on open requests counted by every server on one database; none: this
  // server counts on its own. They outlive the gate.
  // `events`: told of refusals here and of streams and provider failures by
  // the routes behind the gate.
  AiGate(const Settings& settings, const SessionVerifier& sessions,
         RequestRateLimit* shared_rate_limit = nullptr, AiEvents events = {},
         OpenRequestCap* shared_open_requests = nullptr);

  // Before the body: the calling member, or a 401/402 answer that closes the
  // connection. The member is kept in `request`'s admission for caller().
  std::optional<Response> admit_member(Request& request) const;
  static const SessionUser& caller(const Request& request);
  // Whether `authorization` still names a member's valid session (an open
  // stream asks now and then: log-out, revoked membership). May block on the
  // database.
  bool still_admitted(std::string_view authorization) const;

  // After the body: a place and a turn for the caller, or a 503/429 answer
  // (which also closes the connection, so a refused client holds nothing).
  // The slot holds the caller's place among its open requests too. May block
  // on the database: call it from a blocking pool.
  // `error_body` shapes the answer's JSON from its text.
  struct Entry {
    std::unique_ptr<ForwardSlot> slot;
    std::optional<Response> refusal;
  };
  Entry enter(const SessionUser& user, const std::string& what,
              const std::function<Response(int status, const std::string& text)>& answer);

  std::size_t open() const { return slots_.open(); }
  const AiEvents& events() const { return events_; }

 private:
  const Settings& settings_;
  const SessionVerifier& sessions_;
  RateLimiter own_rate_limiter_;
  RequestRateLimit& rate_limiter_;
  UserOpenRequests own_open_requests_;
  OpenRequestCap& open_requests_;
  ForwardSlots slots_;
  AiEvents events_;
};

}  // namespace quorvex::server
