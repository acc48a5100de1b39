// A page that stops reading cancels the provider's stream; a provider that
// stalls or breaks ends the page's stream with an error, and nothing is retried.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

#include "support/eventually.hpp"
#include "support/http_answers.hpp"
#include "support/test_server.hpp"

namespace quorvex::test {
namespace {

using nlohmann::json;

using quorvex::testing::eventually;

TEST(ProxyCancel, APageThatHangsUpCancelsTheProviderStream) {
  FakeUpstream fake;
  TestServer server(settings_for(fake));
  // 200 pieces, one every 100 ms: twenty seconds unless cancelled.
  const json body = chat_body("alibaba", "qwen-turbo", "[[scenario:slow:100:200]] 你好", true);
  const HttpAnswer answer =
      post(server.port(), "/api/proxy", body.dump(), kMemberToken, "application/json",
           [](const std::string& so_far) { return so_far.find("片段2") == std::string::npos; });
  EXPECT_FALSE(answer.complete);
  EXPECT_TRUE(eventually([&] { return fake.stats()["streams_aborted"] == 1; }))
      << fake.stats().dump();
  EXPECT_EQ(fake.stats()["streams_completed"], 0);
}

// How long the provider's first piece takes, on this machine as busy as it is
// now, to come through the proxy to the page. A provider and proxy of its
// own, so that the test's counts see none of it.
std::chrono::milliseconds first_piece_time() {
  using Clock = std::chrono::steady_clock;
  FakeUpstream fake;
  TestServer server(settings_for(fake));
  const auto started = Clock::now();
  Clock::time_point first_piece{};
  post(server.port(), "/api/proxy",
       chat_body("deepseek", "deepseek-chat", "[[scenario:normal]] 你好", true).dump(),
       kMemberToken, "application/json", [&](const std::string& so_far) {
         if (!so_far.empty() && first_piece == Clock::time_point{}) first_piece = Clock::now();
         return true;
       });
  return std::chrono::duration_cast<std::chrono::milliseconds>(first_piece - started);
}

TEST(ProxyCancel, AStalledProviderEndsTheStreamWithATimeoutError) {
  FakeUpstream fake;
  server::ProxyLimits limits;
  // The stall clock runs from the start of the provider call, so the pieces
  // before the stall must arrive within it: a fixed second is not enough on a
  // machine that is slow to deliver the first piece at all.
  limits.stream_stall_timeout = std::max(std::chrono::milliseconds(1000), 10 * first_piece_time());
  TestServer server(settings_for(fake), limits);
  const json body = chat_body("deepseek", "deepseek-chat", "[[scenario:stall]] 你好", true);
  const HttpAnswer answer = post(server.port(), "/api/proxy", body.dump(), kMemberToken);
  const std::vector<std::string> payloads = sse_payloads(answer.body);
  ASSERT_GE(payloads.size(), 2u);
  const json error = json::parse(payloads.back());
  EXPECT_EQ(error["error"]["code"], "upstream_timeout") << payloads.back();
  EXPECT_FALSE(answer.complete);
  EXPECT_EQ(answer.body.find("[DONE]"), std::string::npos);
  EXPECT_TRUE(eventually([&] { return fake.stats()["streams_aborted"] == 1; }))
      << fake.stats().dump();
}

TEST(ProxyCancel, ABrokenStreamIsNotRetried) {
  FakeUpstream fake;
  TestServer server(settings_for(fake));
  const json body = chat_body("alibaba", "qwen-turbo", "[[scenario:drop]] 你好", true);
  const HttpAnswer answer = post(server.port(), "/api/proxy", body.dump(), kMemberToken);
  EXPECT_FALSE(answer.complete);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(fake.stats()["requests"], 1);
}

}  // namespace
}  // namespace quorvex::test
