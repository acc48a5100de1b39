// Streamed answers through the proxy, for each way the provider can send
// them: the page always gets clean one-line events, and [DONE] only when the
// answer is complete.
#include <gtest/gtest.h>

#include <memory>

#include "support/http_answers.hpp"
#include "support/loopback.hpp"
#include "support/test_server.hpp"

namespace quorvex::test {
namespace {

using nlohmann::json;

// Runs streamed questions through the proxy and checks the events the page receives. The scenario
// name goes into the message text, where it tells the fake provider how to behave, and the fake's
// reference answer for the same model is the measure of the text that arrives. A table covers the
// provider's behaviours in one loop, and separate tests cover the key and a provider that cannot
// be reached.
class ProxyStream : public SharedProxyTest<ProxyStream> {
 protected:
  static HttpAnswer stream(const std::string& type, const std::string& model,
                           const std::string& scenario) {
    const json body =
        chat_body(type, model, "[[scenario:" + scenario + "]] 变压器过热怎么办？", true);
    return post(server_->port(), "/api/proxy", body.dump(), kMemberToken);
  }
};

// done closes with [DONE]. Both error endings close with an error event instead: after error_clean
// the HTTP response still finishes properly, after error_cut it is broken off.
enum class Ending { done, error_clean, error_cut };

struct StreamCase {
  std::string scenario;
  std::string type, model;
  Ending ending;
  // Read only for the two error endings, so the done rows leave it out.
  const char* error_says = "";  // part of the error's message
};

TEST_F(ProxyStream, EveryProviderStreamArrivesAsCleanEvents) {
  const std::vector<StreamCase> table{
      {"normal", "alibaba", "qwen-turbo", Ending::done},
      {"normal", "deepseek", "deepseek-chat", Ending::done},
      {"split-events", "alibaba", "qwen-max", Ending::done},
      {"split-utf8", "deepseek", "deepseek-chat", Ending::done},
      {"crlf", "alibaba", "qwen-turbo", Ending::done},
      {"keepalive", "deepseek", "deepseek-chat", Ending::done},
      {"slow-start:1200", "alibaba", "qwen-turbo", Ending::done},
      {"finish-no-done", "alibaba", "qwen-plus", Ending::done},
      {"error-event", "alibaba", "qwen-turbo", Ending::error_clean, "模拟的上游错误：模型过载"},
      {"http-500", "deepseek", "deepseek-chat", Ending::error_clean, "模拟的上游错误（HTTP 500）"},
      {"http-429", "alibaba", "qwen-turbo", Ending::error_clean, "模拟的上游错误（HTTP 429）"},
      {"http-401", "deepseek", "deepseek-chat", Ending::error_clean, "密钥"},
      {"drop", "alibaba", "qwen-turbo", Ending::error_cut, "中断"},
      {"truncated", "deepseek", "deepseek-chat", Ending::error_cut, "中断"},
  };
  for (const StreamCase& c : table) {
    SCOPED_TRACE(c.scenario + " / " + c.model);
    const std::string reference = fake_->reference_answer(c.model);
    const HttpAnswer answer = stream(c.type, c.model, c.scenario);

    // Even http-500 and drop give 200 here: the head goes out before the provider is reached, so a
    // later failure can only be told inside the stream.
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.header("Content-Type"), "text/event-stream");
    EXPECT_EQ(answer.header("Cache-Control"), "no-cache");
    EXPECT_EQ(answer.header("X-Accel-Buffering"), "no");
    EXPECT_EQ(answer.header("Content-Encoding"), "");  // compression would hold events back

    const std::vector<std::string> payloads = sse_payloads(answer.body);
    ASSERT_FALSE(payloads.empty());
    const std::string text = streamed_text(payloads);
    // Stops one short of the end, because the last payload is [DONE] or an error and is judged
    // below. Writing i + 1 on the left avoids subtracting from an unsigned size.
    for (std::size_t i = 0; i + 1 < payloads.size(); ++i) {
      const json chunk = json::parse(payloads[i], nullptr, false);
      EXPECT_TRUE(chunk.is_object() && chunk.contains("choices")) << payloads[i];
    }

    const std::string& last = payloads.back();
    if (c.ending == Ending::done) {
      EXPECT_EQ(last, "[DONE]");
      EXPECT_EQ(text, reference);
      EXPECT_TRUE(answer.complete);
      continue;
    }
    // Looks through the whole body, since a [DONE] before the error would already tell the page
    // that the answer was complete.
    EXPECT_EQ(answer.body.find("[DONE]"), std::string::npos);
    const json error = json::parse(last, nullptr, false);
    ASSERT_TRUE(error.is_object() && error.contains("error")) << last;
    ASSERT_TRUE(error["error"]["message"].is_string()) << last;
    EXPECT_NE(error["error"]["message"].get<std::string>().find(c.error_says), std::string::npos)
        << last;
    // Text sent before the failure must be an unaltered beginning of the answer. When the provider
    // fails before its first piece the text is empty, which also passes.
    EXPECT_TRUE(reference.starts_with(text)) << text;
    // A provider's error is a proper answer; a broken stream must not end like one.
    EXPECT_EQ(answer.complete, c.ending == Ending::error_clean);
  }
}

TEST_F(ProxyStream, ProviderKeyNeverReachesThePage) {
  const HttpAnswer answer = stream("deepseek", "deepseek-chat", "http-401");
  // Proves that the key really was sent; otherwise its absence from the answer would mean nothing.
  ASSERT_EQ(fake_->last_request()["headers"]["authorization"], "Bearer " + kDeepSeekKey);
  EXPECT_EQ(answer.body.find(kDeepSeekKey), std::string::npos) << answer.body;
  // The page still learns the provider's own status, as a field of the error event, while the HTTP
  // status stays 200.
  EXPECT_NE(answer.body.find("\"upstream_status\":401"), std::string::npos) << answer.body;
}

TEST(ProxyStreamUnreachable, ProviderThatCannotBeReachedGivesAnErrorEventAndACut) {
  // A port that was free a moment ago: nothing listens there.
  const int port = quorvex::testing::free_loopback_port();

  server::Settings settings;
  // Only DashScope is configured, which is the provider that type alibaba uses, so the request
  // passes the settings check and fails at the connection.
  settings.dashscope = {"http://127.0.0.1:" + std::to_string(port) + "/v1", "sk-x"};
  TestServer server(settings);
  const HttpAnswer answer =
      post(server.port(), "/api/proxy", chat_body("alibaba", "qwen-turbo", "你好", true).dump(),
           kMemberToken);
  EXPECT_EQ(answer.status, 200);
  const std::vector<std::string> payloads = sse_payloads(answer.body);
  // With no connection there are no answer pieces, so the error is the only event.
  ASSERT_EQ(payloads.size(), 1u);
  EXPECT_NE(payloads[0].find("无法连接"), std::string::npos) << payloads[0];
  EXPECT_FALSE(answer.complete);
}

}  // namespace
}  // namespace quorvex::test
