// The arithmetic of the AI routes' per-user limit: a token bucket that holds
// `burst` requests and refills at `per_minute`. A meeting of experts or a
// quick run of chat questions spends the burst at once; a script that keeps
// asking gets the refill rate and no more.
//
// The bucket is kept as one number, the moment it would be full again
// (`full_at_ms`): every request moves that moment one refill interval later,
// and a request is refused when the moment lies more than the whole bucket
// ahead of now. One number is what lets every store (a map in memory, one row
// in PostgreSQL) keep it the same way.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

namespace quorvex::server {

struct TokenBucket {
  int per_minute = 0;  // refill; 0 or less turns the limit off
  int burst = 0;       // requests that may go at once from a full bucket (at least 1)

  struct Decision {
    // The bucket's new state; unchanged when the request is refused.
    std::int64_t full_at_ms = 0;
    // Set when refused: how long until one request's worth has refilled (at least 1 s).
    std::optional<std::chrono::seconds> wait;
  };

  // Takes one request at `now_ms` from a bucket last left at `full_at_ms`
  // (nothing for a user never seen, whose bucket is full).
  Decision take(std::optional<std::int64_t> full_at_ms, std::int64_t now_ms) const;

  // Milliseconds one request takes to refill.
  std::int64_t refill_interval_ms() const;
};

}  // namespace quorvex::server
