/*
 * Keeps the followers in a map under one mutex and hands each event to the listeners it concerns.
 * publish copies the matching listeners first, so one may still be called shortly after its
 * unsubscribe has returned.
 */
#include "telemetry/telemetry_hub.hpp"

#include <vector>

namespace quorvex::server::telemetry {

std::int64_t TelemetryHub::subscribe(const std::string& source, Listener listener) {
  std::lock_guard lock(mutex_);
  const std::int64_t id = next_id_++;
  followers_.emplace(id, Follower{source, std::move(listener)});
  return id;
}

void TelemetryHub::unsubscribe(std::int64_t id) {
  std::lock_guard lock(mutex_);
  followers_.erase(id);
}

void TelemetryHub::publish(const TelemetryEvent& event) {
  // Called outside the lock, so a listener may unsubscribe (its page left).
  std::vector<Listener> targets;
  {
    std::lock_guard lock(mutex_);
    // The map is ordered by id, so listeners are called in the order they subscribed.
    for (const auto& [id, follower] : followers_) {
      if (event.kind == TelemetryEvent::Kind::heartbeat || follower.source == event.source) {
        targets.push_back(follower.listener);
      }
    }
  }
  for (const Listener& listener : targets) listener(event);
}

std::size_t TelemetryHub::followers() const {
  std::lock_guard lock(mutex_);
  return followers_.size();
}

}  // namespace quorvex::server::telemetry
