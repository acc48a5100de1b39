/*
 * Counts open requests per user under one mutex and gives each a numbered lease. Returning goes by
 * lease, so a second return of the same one finds nothing and leaves the count alone.
 */
#include "proxy/user_open_requests.hpp"

namespace quorvex::server {

std::optional<std::int64_t> UserOpenRequests::try_take(std::int64_t user) {
  std::lock_guard<std::mutex> lock(mutex_);
  int& open = open_by_user_[user];
  if (open >= per_user_) return std::nullopt;
  ++open;
  const std::int64_t lease = ++last_lease_;
  user_by_lease_[lease] = user;
  return lease;
}

void UserOpenRequests::give_back(std::int64_t lease) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto found = user_by_lease_.find(lease);
  if (found == user_by_lease_.end()) return;
  const auto user = open_by_user_.find(found->second);
  // Dropping the entry at zero keeps users with nothing open from piling up.
  if (user != open_by_user_.end() && --user->second <= 0) open_by_user_.erase(user);
  user_by_lease_.erase(found);
}

}  // namespace quorvex::server
