// Who may use the proxy, and the answers for those who may not.
#include <gtest/gtest.h>

#include <memory>

#include "proxy/proxy_errors.hpp"
#include "support/http_answers.hpp"
#include "support/test_server.hpp"

namespace quorvex::test {
namespace {

using nlohmann::json;

// One fake provider serves the whole suite, while each test starts a server with its own settings.
// Its request count therefore carries over between tests, and a test that checks the count must
// call reset() first.
class ProxyAccess : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { fake_ = std::make_unique<FakeUpstream>(); }
  static void TearDownTestSuite() { fake_.reset(); }

  // Parsing with exceptions turned off makes a body that is not JSON a failed expectation and an
  // empty string, not a throw that would end the test. Each call also checks the content type, so
  // every refusal passed through here is held to the same JSON form.
  static std::string error_of(const HttpAnswer& answer) {
    const json body = json::parse(answer.body, nullptr, false);
    EXPECT_TRUE(body.is_object() && body["error"].is_string()) << answer.body;
    EXPECT_EQ(answer.header("Content-Type"), "application/json; charset=utf-8");
    return body.is_object() && body["error"].is_string() ? body["error"].get<std::string>() : "";
  }

  static inline std::unique_ptr<FakeUpstream> fake_;
};

// Kept as text because most tests post it unchanged; those that need a variant parse it and alter
// one field.
const std::string kQuestion = chat_body("alibaba", "qwen-turbo", "你好", true).dump();

TEST_F(ProxyAccess, WithoutAValidTokenTheAnswerIs401) {
  TestServer server(settings_for(*fake_));
  fake_->reset();
  // Covers a missing token and an unknown one, which must both be refused with an error text.
  for (const std::string& token : {std::string(), std::string("no-such-token")}) {
    const HttpAnswer answer = post(server.port(), "/api/proxy", kQuestion, token);
    EXPECT_EQ(answer.status, 401) << token;
    EXPECT_FALSE(error_of(answer).empty());
  }
  // A malformed body is not even read without a session.
  EXPECT_EQ(post(server.port(), "/api/proxy", "{not json", "").status, 401);
  EXPECT_EQ(fake_->stats()["requests"], 0);
}

TEST_F(ProxyAccess, AUserWithoutMembershipGets402WithTheMembershipText) {
  TestServer server(settings_for(*fake_));
  fake_->reset();
  const HttpAnswer answer = post(server.port(), "/api/proxy", kQuestion, kVisitorToken);
  EXPECT_EQ(answer.status, 402);
  EXPECT_EQ(error_of(answer),
            "您尚未开通会员，无法使用 AI 等功能。请先开通会员（10元/年）后再试。");
  // The question itself is valid, so membership alone decides here, and nothing is passed on to
  // the provider.
  EXPECT_EQ(fake_->stats()["requests"], 0);
}

TEST_F(ProxyAccess, BadBodiesGet400WithTheReason) {
  TestServer server(settings_for(*fake_));
  fake_->reset();
  // The first body is well-formed JSON with a model that is refused; the second, further down,
  // breaks off after a key. The error text has to tell the two cases apart.
  json unknown_model = json::parse(kQuestion);
  unknown_model["model"] = "gpt-4o";
  const HttpAnswer refused = post(server.port(), "/api/proxy", unknown_model.dump(), kMemberToken);
  EXPECT_EQ(refused.status, 400);
  EXPECT_NE(error_of(refused).find("model"), std::string::npos);

  const HttpAnswer broken = post(server.port(), "/api/proxy", "{\"type\":", kMemberToken);
  EXPECT_EQ(broken.status, 400);
  EXPECT_NE(error_of(broken).find("JSON"), std::string::npos);
  EXPECT_EQ(fake_->stats()["requests"], 0);
}

TEST_F(ProxyAccess, AnOversizedBodyGets413WithoutBeingReadWhole) {
  server::ProxyLimits limits;
  // The limit is lowered to 65536 bytes, so the message of 1048576 characters set below is over it
  // by its content alone.
  limits.max_body_bytes = 64 * 1024;
  TestServer server(settings_for(*fake_), limits);
  json body = json::parse(kQuestion);
  body["messages"][1]["content"] = std::string(1024 * 1024, 'x');
  const HttpAnswer answer = post(server.port(), "/api/proxy", body.dump(), kMemberToken);
  EXPECT_EQ(answer.status, 413);
  EXPECT_NE(error_of(answer).find("请求体过大"), std::string::npos);
}

TEST_F(ProxyAccess, EachUserHasTheirOwnRequestsPerMinute) {
  server::Settings settings = settings_for(*fake_);
  settings.proxy_requests_per_minute = 2;
  settings.proxy_request_burst = 2;
  TestServer server(settings);
  fake_->reset();
  EXPECT_EQ(post(server.port(), "/api/proxy", kQuestion, kMemberToken).status, 200);
  EXPECT_EQ(post(server.port(), "/api/proxy", kQuestion, kMemberToken).status, 200);
  const HttpAnswer limited = post(server.port(), "/api/proxy", kQuestion, kMemberToken);
  EXPECT_EQ(limited.status, 429);
  EXPECT_NE(error_of(limited).find("每分钟最多 2 次"), std::string::npos);
  // The header must be a whole number of seconds, or stoi throws. Zero would invite an immediate
  // retry, and at two requests a minute no wait should exceed sixty seconds.
  const int retry_after = std::stoi(limited.header("Retry-After"));
  EXPECT_GE(retry_after, 1);
  EXPECT_LE(retry_after, 60);
  EXPECT_EQ(post(server.port(), "/api/proxy", kQuestion, kOtherMemberToken).status, 200);
  // Two from the first member and one from the other make three.
  EXPECT_EQ(fake_->stats()["requests"], 3);  // the refused request never left
}

TEST_F(ProxyAccess, AnUnconfiguredProviderGets503NamingTheSetting) {
  server::Settings settings = settings_for(*fake_);
  // DeepSeek loses all its settings but DashScope only its key, so each answer must name the
  // setting that its own provider lacks.
  settings.deepseek = {};
  settings.dashscope.api_key.clear();
  TestServer server(settings);
  const HttpAnswer deepseek =
      post(server.port(), "/api/proxy", chat_body("deepseek", "deepseek-chat", "你好", true).dump(),
           kMemberToken);
  EXPECT_EQ(deepseek.status, 503);
  EXPECT_NE(error_of(deepseek).find("QUORVEX_DEEPSEEK_BASE_URL"), std::string::npos);
  const HttpAnswer qwen = post(server.port(), "/api/proxy", kQuestion, kMemberToken);
  EXPECT_EQ(qwen.status, 503);
  EXPECT_NE(error_of(qwen).find("QUORVEX_DASHSCOPE_API_KEY"), std::string::npos);
}

}  // namespace
}  // namespace quorvex::test
