// The body each provider receives for a page's request.
#include <gtest/gtest.h>

#include "proxy/provider_request.hpp"
#include "support/sample_image.hpp"

namespace quorvex::server {
namespace {

// Builds ChatRequest values in memory and checks the JSON that provider_body returns, and the
// address that chat_completions_url returns, with no server involved. Tests start from request(),
// which gives a streaming conversation of four messages, then set just the fields they are about
// and read the resulting body.
const std::string& kImage = quorvex::testing::kPngDataUrl;

ChatRequest request(Provider provider, std::string model) {
  ChatRequest r;
  r.provider = provider;
  r.model = std::move(model);
  // The order matters: the image test reads index 3 as the last user message and index 1 as an
  // earlier one that must stay untouched.
  r.messages = {{"system", "你是电力助手。"},
                {"user", "第一问"},
                {"assistant", "第一答"},
                {"user", "这张图是什么？"}};
  r.stream = true;
  return r;
}

TEST(ProviderRequest, ImageGoesIntoTheLastUserMessageOfAVisionModel) {
  // Two text models share one vision model, qwen-max has its own, and the last row shows that a
  // model which already sees images is kept.
  for (const auto& [asked, served] :
       {std::pair{"qwen-turbo", "qwen-vl-plus"}, std::pair{"qwen-plus", "qwen-vl-plus"},
        std::pair{"qwen-max", "qwen-vl-max"}, std::pair{"qwen-vl-max", "qwen-vl-max"}}) {
    ChatRequest r = request(Provider::alibaba, asked);
    r.image = kImage;
    const nlohmann::json body = provider_body(r);
    EXPECT_EQ(body["model"], served) << asked;
    const nlohmann::json& last = body["messages"][3];
    EXPECT_EQ(last["role"], "user");
    // Stops here if the content is still a string, since indexing a string by number would throw.
    ASSERT_TRUE(last["content"].is_array());
    EXPECT_EQ(last["content"][0], (nlohmann::json{{"type", "text"}, {"text", "这张图是什么？"}}));
    EXPECT_EQ(last["content"][1],
              (nlohmann::json{{"type", "image_url"}, {"image_url", {{"url", kImage}}}}));
    EXPECT_EQ(body["messages"][1]["content"], "第一问");  // earlier messages stay plain text
  }
}

TEST(ProviderRequest, QwenWithoutImageKeepsItsModelAndPlainMessages) {
  const nlohmann::json body = provider_body(request(Provider::alibaba, "qwen-turbo"));
  EXPECT_EQ(body["model"], "qwen-turbo");
  for (const auto& message : body["messages"]) EXPECT_TRUE(message["content"].is_string());
  // The body is const, where operator[] must not be used on a missing key, so absence is tested
  // with contains.
  EXPECT_FALSE(body.contains("enable_search"));
}

TEST(ProviderRequest, WebSearchBecomesEnableSearchForQwenOnly) {
  ChatRequest qwen = request(Provider::alibaba, "qwen-turbo");
  qwen.web_search = true;
  EXPECT_EQ(provider_body(qwen)["enable_search"], true);

  ChatRequest deepseek = request(Provider::deepseek, "deepseek-chat");
  deepseek.web_search = true;
  // The image is set as well, to show that it neither changes the model nor turns a message into
  // parts.
  deepseek.image = kImage;
  const nlohmann::json body = provider_body(deepseek);
  EXPECT_FALSE(body.contains("enable_search"));
  EXPECT_EQ(body["model"], "deepseek-chat");
  for (const auto& message : body["messages"]) EXPECT_TRUE(message["content"].is_string());
}

TEST(ProviderRequest, CarriesOnlyTheOptionsGiven) {
  ChatRequest r = request(Provider::deepseek, "deepseek-chat");
  r.temperature = 0.3;
  r.max_tokens = 512;
  const nlohmann::json body = provider_body(r);
  EXPECT_EQ(body["temperature"], 0.3);
  EXPECT_EQ(body["max_tokens"], 512);
  // top_p was never set, so its key must be absent rather than null or zero.
  EXPECT_FALSE(body.contains("top_p"));
  EXPECT_EQ(body["stream"], true);
}

TEST(ProviderRequest, UrlToleratesATrailingSlash) {
  // Both spellings must give the same address; plain joining would turn the first into
  // "v1//chat/completions".
  EXPECT_EQ(chat_completions_url({"https://api.example.com/v1/", "k"}),
            "https://api.example.com/v1/chat/completions");
  EXPECT_EQ(chat_completions_url({"https://api.example.com/v1", "k"}),
            "https://api.example.com/v1/chat/completions");
}

}  // namespace
}  // namespace quorvex::server
