// What the proxy accepts from the pages, and the reason it gives otherwise.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "proxy/chat_request.hpp"
#include "support/sample_image.hpp"

namespace quorvex::server {
namespace {

using nlohmann::json;

const std::string& kPng = quorvex::testing::kPngDataUrl;

// A complete valid request, built afresh on each call. Tests change one thing in it, so that a
// refusal can be traced to that change.
json page_body() {
  return {{"type", "alibaba"},
          {"messages",
           {{{"role", "system"}, {"content", "你是电力助手。"}},
            {{"role", "user"}, {"content", "功率因数偏低怎么办？"}}}},
          {"model", "qwen-turbo"},
          {"stream", true},
          {"image", nullptr},
          {"web_search", false},
          {"temperature", 0.7},
          {"top_p", 0.8}};
}

// Goes through text on purpose: the parser takes the raw body, so its JSON reading is tested along
// with its rules.
ChatRequestParse parse(const json& body, const ProxyLimits& limits = {}) {
  return parse_chat_request(body.dump(), limits);
}

TEST(ChatRequest, AcceptsWhatThePagesSend) {
  const ChatRequestParse parsed = parse(page_body());
  // Stops here when there is no request, as the lines below dereference it; the parser's reason is
  // printed.
  ASSERT_TRUE(parsed.request) << parsed.error;
  EXPECT_EQ(parsed.request->provider, Provider::alibaba);
  EXPECT_EQ(parsed.request->model, "qwen-turbo");
  EXPECT_TRUE(parsed.request->stream);
  ASSERT_EQ(parsed.request->messages.size(), 2u);
  EXPECT_EQ(parsed.request->messages[1].content, "功率因数偏低怎么办？");
  EXPECT_EQ(parsed.request->temperature, 0.7);
  EXPECT_EQ(parsed.request->top_p, 0.8);
  // The page sends "image": null when there is no picture, and that has to count as absent rather
  // than as a wrong type.
  EXPECT_FALSE(parsed.request->image);
}

// The default depends on the type, so both providers are tried; the field is erased, not set to
// null.
TEST(ChatRequest, MissingModelTakesTheTypesDefault) {
  for (const auto& [type, model] :
       {std::pair{"deepseek", "deepseek-chat"}, std::pair{"alibaba", "qwen-max"}}) {
    json body = page_body();
    body["type"] = type;
    body.erase("model");
    const ChatRequestParse parsed = parse(body);
    ASSERT_TRUE(parsed.request) << parsed.error;
    EXPECT_EQ(parsed.request->model, model);
  }
}

// The image has to come out as the same data URL that went in.
TEST(ChatRequest, AcceptsAnImageAndTheSearchFlag) {
  json body = page_body();
  body["image"] = kPng;
  body["web_search"] = true;
  const ChatRequestParse parsed = parse(body);
  ASSERT_TRUE(parsed.request) << parsed.error;
  EXPECT_EQ(parsed.request->image, kPng);
  EXPECT_TRUE(parsed.request->web_search);
}

// One row of the table below: `change` spoils a valid body in place, and `what` labels the row
// when a check fails.
struct Refusal {
  const char* what;
  std::function<void(json&)> change;
  const char* says;  // part of the error text
};

// Covers wrong types, values out of range, missing fields and unknown ones. Each row also demands
// a word in the error, because a body refused for some unrelated reason would otherwise pass. The
// unknown model row expects "qwen-turbo", so that error has to mention a model that would have
// been accepted.
TEST(ChatRequest, RefusesBadBodiesWithAReason) {
  const std::vector<Refusal> table{
      {"unknown type", [](json& b) { b["type"] = "openai"; }, "type"},
      {"no type", [](json& b) { b.erase("type"); }, "type"},
      {"no messages", [](json& b) { b.erase("messages"); }, "messages"},
      {"empty messages", [](json& b) { b["messages"] = json::array(); }, "messages"},
      {"messages not a list", [](json& b) { b["messages"] = "hi"; }, "messages"},
      {"bad role", [](json& b) { b["messages"][1]["role"] = "tool"; }, "role"},
      {"content not text", [](json& b) { b["messages"][1]["content"] = json::array(); }, "content"},
      {"message with extra field", [](json& b) { b["messages"][1]["name"] = "x"; }, "name"},
      {"message not an object", [](json& b) { b["messages"][1] = "hi"; }, "messages[1]"},
      {"model of the other provider", [](json& b) { b["model"] = "deepseek-chat"; }, "model"},
      {"unknown model", [](json& b) { b["model"] = "gpt-4o"; }, "qwen-turbo"},
      {"model not text", [](json& b) { b["model"] = 3; }, "model"},
      {"temperature too high", [](json& b) { b["temperature"] = 2.5; }, "temperature"},
      {"temperature negative", [](json& b) { b["temperature"] = -0.1; }, "temperature"},
      {"temperature as text", [](json& b) { b["temperature"] = "0.7"; }, "temperature"},
      {"top_p above one", [](json& b) { b["top_p"] = 1.5; }, "top_p"},
      {"max_tokens zero", [](json& b) { b["max_tokens"] = 0; }, "max_tokens"},
      {"max_tokens too large", [](json& b) { b["max_tokens"] = 100000; }, "max_tokens"},
      {"max_tokens fractional", [](json& b) { b["max_tokens"] = 10.5; }, "max_tokens"},
      {"stream as text", [](json& b) { b["stream"] = "true"; }, "stream"},
      {"web_search as number", [](json& b) { b["web_search"] = 1; }, "web_search"},
      {"unknown field", [](json& b) { b["api_key"] = "sk-x"; }, "api_key"},
      {"image not a data URL", [](json& b) { b["image"] = "https://example.com/a.png"; },
       "data URL"},
      {"image of a refused type",
       [](json& b) { b["image"] = "data:image/svg+xml;base64,PHN2Zz4="; }, "svg"},
      {"image without a user message",
       [](json& b) {
         // The picture itself is valid here; what is missing is a user message to go with it.
         b["image"] = kPng;
         b["messages"] = {{{"role", "system"}, {"content", "x"}}};
       },
       "user"},
  };
  for (const Refusal& refusal : table) {
    // A new body for each row, so the damage done by one row doesn't carry over to the next.
    json body = page_body();
    refusal.change(body);
    const ChatRequestParse parsed = parse(body);
    EXPECT_FALSE(parsed.request) << refusal.what;
    EXPECT_NE(parsed.error.find(refusal.says), std::string::npos)
        << refusal.what << ": " << parsed.error;
  }
}

// Covers empty and cut-off text, a trailing comma, and valid JSON whose top level is a list, a
// string or null. The parser has to return a reason for these rather than throw.
TEST(ChatRequest, RefusesWhatIsNotAJsonObject) {
  for (const char* text : {"", "{", "[1,2]", "\"text\"", "null", "{\"type\":\"deepseek\",}"}) {
    const ChatRequestParse parsed = parse_chat_request(text, {});
    EXPECT_FALSE(parsed.request) << text;
    EXPECT_FALSE(parsed.error.empty()) << text;
  }
}

// Small limits keep the bodies short. Each case breaks one limit and is told apart by its error
// text, since the limits could otherwise mask one another.
TEST(ChatRequest, EnforcesItsSizeLimits) {
  ProxyLimits limits;
  limits.max_messages = 3;
  limits.max_message_text_bytes = 100;
  limits.max_body_bytes = 2000;

  json many = page_body();
  // The base body has two messages, so two more make four against a limit of three.
  for (int i = 0; i < 2; ++i) many["messages"].push_back({{"role", "user"}, {"content", "x"}});
  EXPECT_NE(parse(many, limits).error.find("消息过多"), std::string::npos);

  json long_text = page_body();
  // One byte over the limit of 100, which tests the boundary itself.
  long_text["messages"][1]["content"] = std::string(101, 'x');
  EXPECT_NE(parse(long_text, limits).error.find("消息内容过长"), std::string::npos);

  json big = page_body();
  // The picture alone takes 3000 characters, more than the 2000 allowed for the whole body, so the
  // complaint is about the body and not the image.
  big["image"] = "data:image/png;base64," + std::string(3000, 'A');
  EXPECT_NE(parse(big, limits).error.find("请求体过大"), std::string::npos);

  // The other limits keep their defaults, so just the image limit can be the cause.
  ProxyLimits small_image;
  small_image.max_image_bytes = 50;
  json image = page_body();
  image["image"] = kPng;
  EXPECT_NE(parse(image, small_image).error.find("图片过大"), std::string::npos);
}

}  // namespace
}  // namespace quorvex::server
