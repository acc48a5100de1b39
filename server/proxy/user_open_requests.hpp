// The per-user cap on open AI requests of one server, counted in its memory.
#pragma once

#include <mutex>
#include <unordered_map>

#include "core/open_request_cap.hpp"

namespace quorvex::server {

class UserOpenRequests final : public OpenRequestCap {
 public:
  explicit UserOpenRequests(int per_user) : per_user_(per_user) {}
  std::optional<std::int64_t> try_take(std::int64_t user) override;
  void give_back(std::int64_t lease) override;

 private:
  const int per_user_;
  std::mutex mutex_;
  std::unordered_map<std::int64_t, int> open_by_user_;
  std::unordered_map<std::int64_t, std::int64_t> user_by_lease_;
  std::int64_t last_lease_ = 0;
};

}  // namespace quorvex::server
