// A page that stops reading cancels the provider's stream; a provider that
// stalls or breaks ends the page's stream with an error, and nothing is retried.
#include <gtest/gtest.h>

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

TEST(ProxyCancel, AStalledProviderEndsTheStreamWithATimeoutError) {
  FakeUpstream fake;
  server::ProxyLimits limits;
  limits.stream_stall_timeout = std::chrono::milliseconds(1000);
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
