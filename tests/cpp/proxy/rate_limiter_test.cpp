#include <gtest/gtest.h>

#include "proxy/rate_limiter.hpp"

namespace quorvex::server {
namespace {

using std::chrono::seconds;

TEST(RateLimiter, AllowsTheLimitPerUserWithinAMinute) {
  RateLimiter limiter(3);
  const auto start = RateLimiter::Clock::now();
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(limiter.try_acquire(1, start + seconds(i)));
  const auto refused = limiter.try_acquire(1, start + seconds(10));
  ASSERT_TRUE(refused);
  EXPECT_EQ(*refused, seconds(50));  // until the first request leaves the window
  EXPECT_FALSE(limiter.try_acquire(2, start + seconds(10)));  // another user is not affected
  EXPECT_FALSE(limiter.try_acquire(1, start + seconds(60)));  // the first request has left
  EXPECT_TRUE(limiter.try_acquire(1, start + seconds(60)));   // ...but only the first
}

TEST(RateLimiter, RefusedRequestsDoNotCount) {
  RateLimiter limiter(1);
  const auto start = RateLimiter::Clock::now();
  EXPECT_FALSE(limiter.try_acquire(1, start));
  for (int i = 1; i < 50; ++i) EXPECT_TRUE(limiter.try_acquire(1, start + seconds(1)));
  EXPECT_FALSE(limiter.try_acquire(1, start + seconds(60)));
}

TEST(RateLimiter, ZeroMeansNoLimit) {
  RateLimiter limiter(0);
  for (int i = 0; i < 1000; ++i) EXPECT_FALSE(limiter.try_acquire(1, RateLimiter::Clock::now()));
}

}  // namespace
}  // namespace quorvex::server
