// What the provider receives, and what a non-streaming page gets back.
#include <gtest/gtest.h>

#include <memory>

#include "support/http_answers.hpp"
#include "support/sample_image.hpp"
#include "support/test_server.hpp"

namespace quorvex::test {
namespace {

using nlohmann::json;

// Posts page bodies through a running proxy and looks at both ends: the request the fake provider
// recorded, and the answer that came back. The tests about the outgoing request go through
// forwarded(), which posts and then returns that record. The tests about whole answers post
// directly and choose the provider's behaviour with a scenario marker in the message text.
const std::string& kPng = quorvex::testing::kPngDataUrl;

class ProxyForwarding : public SharedProxyTest<ProxyForwarding> {
 protected:
  // Returns the latest request the fake has seen, so it must be read before anything else is
  // posted. If the post fails before reaching the provider, the result is not this body's request;
  // the status expectation reports that case.
  static json forwarded(const json& body) {
    const HttpAnswer answer = post(server_->port(), "/api/proxy", body.dump(), kMemberToken);
    EXPECT_EQ(answer.status, 200) << answer.body;
    return fake_->last_request();
  }
};

TEST_F(ProxyForwarding, EachTypeGoesToItsProviderWithItsKey) {
  const json qwen = forwarded(chat_body("alibaba", "qwen-turbo", "你好", true));
  EXPECT_EQ(qwen["path"], "/compatible-mode/v1/chat/completions");
  EXPECT_EQ(qwen["headers"]["authorization"], "Bearer " + kDashScopeKey);
  EXPECT_EQ(qwen["body"]["model"], "qwen-turbo");
  EXPECT_EQ(qwen["body"]["temperature"], 0.7);
  EXPECT_EQ(qwen["body"]["top_p"], 0.8);
  EXPECT_EQ(qwen["body"]["stream"], true);
  EXPECT_EQ(qwen["body"]["messages"], chat_body("alibaba", "qwen-turbo", "你好", true)["messages"]);
  // These fields are addressed to the proxy: type picks the provider, and the other two are
  // translated or dropped, so none may leave under its page name.
  EXPECT_FALSE(qwen["body"].contains("image"));
  EXPECT_FALSE(qwen["body"].contains("web_search"));
  EXPECT_FALSE(qwen["body"].contains("type"));

  const json deepseek = forwarded(chat_body("deepseek", "deepseek-chat", "你好", false));
  EXPECT_EQ(deepseek["path"], "/deepseek/chat/completions");
  EXPECT_EQ(deepseek["headers"]["authorization"], "Bearer " + kDeepSeekKey);
  EXPECT_EQ(deepseek["body"]["stream"], false);
}

TEST_F(ProxyForwarding, QwenGetsTheImageAsAnImagePartAndSearchAsEnableSearch) {
  json body = chat_body("alibaba", "qwen-turbo", "请分析这张图片", true);
  body["image"] = kPng;
  body["web_search"] = true;
  const json sent = forwarded(body)["body"];
  // The page asked for qwen-turbo; the image is what moves the request to the vision model.
  EXPECT_EQ(sent["model"], "qwen-vl-plus");
  EXPECT_EQ(sent["enable_search"], true);
  const json& last = sent["messages"].back();
  EXPECT_EQ(last["content"][1]["image_url"]["url"], kPng);
  EXPECT_EQ(last["content"][0]["text"], "请分析这张图片");
}

TEST_F(ProxyForwarding, DeepSeekGetsNeitherImageNorSearch) {
  // Compare mode sends the same image to both models; DeepSeek answers the text.
  json body = chat_body("deepseek", "deepseek-chat", "请分析这张图片", true);
  body["image"] = kPng;
  body["web_search"] = true;
  const json sent = forwarded(body)["body"];
  EXPECT_EQ(sent["model"], "deepseek-chat");
  EXPECT_FALSE(sent.contains("enable_search"));
  EXPECT_EQ(sent["messages"].back()["content"], "请分析这张图片");
  // Searching the whole serialised body catches the image data under any key, not just in the last
  // message.
  EXPECT_EQ(sent.dump().find("base64"), std::string::npos);
}

TEST_F(ProxyForwarding, AWholeAnswerPassesThroughUnchanged) {
  // The reference depends on the model, so it is fetched for the same one the page asks for.
  const std::string reference = fake_->reference_answer("qwen-max");
  const HttpAnswer answer =
      post(server_->port(), "/api/proxy", chat_body("alibaba", "qwen-max", "你好", false).dump(),
           kMemberToken);
  EXPECT_EQ(answer.status, 200);
  const json body = json::parse(answer.body);
  EXPECT_EQ(body["object"], "chat.completion");
  EXPECT_EQ(body["choices"][0]["message"]["content"], reference);
}

TEST_F(ProxyForwarding, ProviderErrorsOfWholeAnswersKeepTheirMeaningForThePage) {
  // 401 and 402 mean "log in" and "become a member" to the pages; a provider's
  // own 401/402 is the server's problem.
  const std::vector<std::pair<std::string, int>> table{
      {"http-400", 400}, {"http-401", 502}, {"http-402", 502}, {"http-403", 502}, {"http-429", 429},
      {"http-500", 502}, {"http-503", 502}, {"http-504", 504}, {"drop", 502},
  };
  for (const auto& [scenario, status] : table) {
    const json body =
        chat_body("deepseek", "deepseek-chat", "[[scenario:" + scenario + "]] 你好", false);
    const HttpAnswer answer = post(server_->port(), "/api/proxy", body.dump(), kMemberToken);
    EXPECT_EQ(answer.status, status) << scenario;
    const json error = json::parse(answer.body, nullptr, false);
    ASSERT_TRUE(error.is_object() && error.contains("error")) << scenario << ": " << answer.body;
    // Checked for each row, because an error text taken from the provider could quote the key it
    // was sent.
    EXPECT_EQ(answer.body.find(kDeepSeekKey), std::string::npos) << answer.body;
  }
}

}  // namespace
}  // namespace quorvex::test
