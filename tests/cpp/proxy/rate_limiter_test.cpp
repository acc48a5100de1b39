#include <gtest/gtest.h>

#include "core/token_bucket.hpp"
#include "proxy/rate_limiter.hpp"

namespace quorvex::server {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

TEST(RateLimiter, AFullBucketLetsTheBurstGoAtOnceThenRefillsAtTheRate) {
  RateLimiter limiter(/*per_minute=*/6, /*burst=*/3);  // one request back every 10 s
  const auto start = RateLimiter::Clock::now();
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(limiter.try_acquire(1, start)) << i;
  const auto refused = limiter.try_acquire(1, start + seconds(4));
  ASSERT_TRUE(refused);
  EXPECT_EQ(*refused, seconds(6));  // until the first request's worth has refilled
  EXPECT_FALSE(limiter.try_acquire(2, start + seconds(4)));   // another user is not affected
  EXPECT_FALSE(limiter.try_acquire(1, start + seconds(10)));  // one has come back
  EXPECT_TRUE(limiter.try_acquire(1, start + seconds(10)));   // ...but only one
  // Left alone, the bucket fills up to the burst and no further.
  const auto later = start + seconds(600);
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(limiter.try_acquire(1, later)) << i;
  EXPECT_TRUE(limiter.try_acquire(1, later));
}

TEST(RateLimiter, RefusedRequestsTakeNothing) {
  RateLimiter limiter(1, 1);
  const auto start = RateLimiter::Clock::now();
  EXPECT_FALSE(limiter.try_acquire(1, start));
  for (int i = 1; i < 50; ++i) EXPECT_TRUE(limiter.try_acquire(1, start + seconds(1)));
  EXPECT_FALSE(limiter.try_acquire(1, start + seconds(60)));
}

TEST(RateLimiter, ZeroMeansNoLimit) {
  RateLimiter limiter(0, 1);
  for (int i = 0; i < 1000; ++i) EXPECT_FALSE(limiter.try_acquire(1, RateLimiter::Clock::now()));
}

// What the default numbers promise: `groups` bursts of `per_group` requests,
// `apart` from each other, all within one minute.
int admitted_in_a_minute(const TokenBucket& bucket, int groups, int per_group, milliseconds apart) {
  std::optional<std::int64_t> state;
  int admitted = 0;
  for (int g = 0; g < groups && g * apart.count() < 60'000; ++g) {
    for (int i = 0; i < per_group; ++i) {
      const auto decision = bucket.take(state, g * apart.count());
      if (!decision.wait) ++admitted;
      state = decision.full_at_ms;
    }
  }
  return admitted;
}

TEST(TokenBucket, TheDefaultsFitThreeMeetingsAMinuteAndStillStopAScript) {
  const TokenBucket defaults{20, 40};
  struct Case {
    const char* what;
    int groups;
    int per_group;
    milliseconds apart;
    int admitted;
  };
  const Case cases[] = {
      // An expert meeting asks its 12 questions at once.
      {"three meetings, one every 20 s", 3, 12, milliseconds(20'000), 36},
      {"a chat burst of 15 questions, one a second", 15, 1, milliseconds(1000), 15},
      // The whole burst at once, then one every 3 s for the rest of the minute.
      {"a script asking every 100 ms", 600, 1, milliseconds(100), 40 + 19},
      {"a script sending 100 at once", 1, 100, milliseconds(0), 40},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(admitted_in_a_minute(defaults, c.groups, c.per_group, c.apart), c.admitted) << c.what;
  }
}

TEST(TokenBucket, ARefusalSaysWhenOneRequestHasRefilled) {
  const TokenBucket bucket{20, 2};  // 3 s a request
  auto first = bucket.take(std::nullopt, 0);
  auto second = bucket.take(first.full_at_ms, 0);
  ASSERT_FALSE(first.wait);
  ASSERT_FALSE(second.wait);
  const auto refused = bucket.take(second.full_at_ms, 500);
  ASSERT_TRUE(refused.wait);
  EXPECT_EQ(*refused.wait, seconds(3));  // 2.5 s, rounded up
  EXPECT_EQ(refused.full_at_ms, second.full_at_ms);
  EXPECT_FALSE(bucket.take(second.full_at_ms, 3000).wait);
}

}  // namespace
}  // namespace quorvex::server
