/*
 * Turns the JSON body of a chat request into a ChatRequest, or into a text about the first problem
 * found. parse_chat_request checks the size, parses strictly and hands the tree to read_request,
 * which goes through the fields in a fixed order with read_messages and read_number. These helpers
 * return an error text, empty for success, and fill their output as they go, so after an error the
 * half-filled request is dropped.
 */
#include "proxy/chat_request.hpp"

#include "http/strict_json.hpp"

#include <algorithm>
#include <array>

#include <nlohmann/json.hpp>

#include "proxy/image_data_url.hpp"

namespace quorvex::server {
namespace {

using nlohmann::json;

// A new field must be listed here as well as read in read_request, or requests that use it are
// refused as unknown.
constexpr std::array<std::string_view, 9> kKnownFields{"type",        "messages", "model",
                                                       "stream",      "image",    "web_search",
                                                       "temperature", "top_p",    "max_tokens"};

// An explicit null counts as not given: {"temperature": null} leaves the optional empty.
bool is_absent(const json& body, const char* key) {
  const auto it = body.find(key);
  return it == body.end() || it->is_null();
}

// Reads an optional number field and checks its range; returns an error text.
std::string read_number(const json& body, const char* key, double low, double high,
                        std::optional<double>& out) {
  if (is_absent(body, key)) return {};
  const json& value = body.at(key);
  if (!value.is_number()) return std::string(key) + " 必须是数字";
  const double number = value.get<double>();
  // Both ends are allowed: for top_p, 0 and 1 pass and 1.01 is refused.
  if (number < low || number > high) {
    // dump() writes the bounds briefly, as 0.0 and 2.0, where std::to_string would print 2.000000.
    return std::string(key) + " 超出范围（" + json(low).dump() + " 到 " + json(high).dump() + "）";
  }
  out = number;
  return {};
}

std::string read_messages(const json& body, const ProxyLimits& limits,
                          std::vector<ChatMessage>& out) {
  const auto it = body.find("messages");
  if (it == body.end() || !it->is_array() || it->empty()) {
    return "messages 必须是非空数组";
  }
  if (it->size() > limits.max_messages) {
    return "消息过多：最多 " + std::to_string(limits.max_messages) + " 条";
  }
  std::size_t text_bytes = 0;
  for (std::size_t i = 0; i < it->size(); ++i) {
    const json& message = (*it)[i];
    const std::string where = "messages[" + std::to_string(i) + "]";
    if (!message.is_object()) return where + " 必须是 {role, content} 对象";
    // Extra keys in a message are refused, not dropped, so the caller learns that they would have
    // no effect.
    for (const auto& [key, value] : message.items()) {
      if (key != "role" && key != "content") return where + " 含有不支持的字段 " + key;
    }
    const auto role = message.find("role");
    if (role == message.end() || !role->is_string() ||
        (*role != "system" && *role != "user" && *role != "assistant")) {
      return where + ".role 必须是 system、user 或 assistant";
    }
    const auto content = message.find("content");
    if (content == message.end() || !content->is_string()) {
      return where + ".content 必须是字符串";
    }
    ChatMessage entry{role->get<std::string>(), content->get<std::string>()};
    // Counts UTF-8 bytes, not characters, over all messages so far. With the default limit of 1024
    // KiB, two contents of 600 KiB each fail at the second one.
    text_bytes += entry.content.size();
    if (text_bytes > limits.max_message_text_bytes) {
      return "消息内容过长：合计最多 " + std::to_string(limits.max_message_text_bytes / 1024) +
             " KiB";
    }
    out.push_back(std::move(entry));
  }
  return {};
}

std::string read_request(const json& body, const ProxyLimits& limits, ChatRequest& out) {
  if (!body.is_object()) return "请求体必须是 JSON 对象";
  for (const auto& [key, value] : body.items()) {
    if (std::find(kKnownFields.begin(), kKnownFields.end(), key) == kKnownFields.end()) {
      return "不支持的字段：" + key;
    }
  }

  const auto type = body.find("type");
  if (type == body.end() || !type->is_string() || (*type != "deepseek" && *type != "alibaba")) {
    return "type 必须是 \"deepseek\" 或 \"alibaba\"";
  }
  // Settled before the model is read, because both the default model and the allowed list depend
  // on it.
  out.provider = *type == "deepseek" ? Provider::deepseek : Provider::alibaba;

  if (std::string error = read_messages(body, limits, out.messages); !error.empty()) return error;

  if (is_absent(body, "model")) {
    out.model = out.provider == Provider::deepseek ? "deepseek-chat" : "qwen-max";
  } else {
    const json& model = body.at("model");
    const auto& allowed = allowed_models(out.provider);
    // The type test comes first, so a number or object as model gets the same answer as an unknown
    // name, with the allowed names joined by "、".
    if (!model.is_string() || std::find(allowed.begin(), allowed.end(), model) == allowed.end()) {
      std::string names;
      for (const std::string& name : allowed) names += (names.empty() ? "" : "、") + name;
      return "model 不可用于 " + type->get<std::string>() + "，可选：" + names;
    }
    out.model = model.get<std::string>();
  }

  // The assignment below tells only "stream" from the rest: a third flag added to this list would
  // be written to web_search unless that choice is extended too.
  for (const char* flag : {"stream", "web_search"}) {
    if (is_absent(body, flag)) continue;
    if (!body.at(flag).is_boolean()) return std::string(flag) + " 必须是布尔值";
    (std::string_view(flag) == "stream" ? out.stream : out.web_search) = body.at(flag).get<bool>();
  }

  if (!is_absent(body, "image")) {
    const json& image = body.at("image");
    if (!image.is_string()) return "image 必须是图片的 data URL 或 null";
    if (std::string error =
            image_data_url_problem(image.get_ref<const std::string&>(), limits.max_image_bytes);
        !error.empty()) {
      return error;
    }
    // For Qwen the image becomes a part of the last user message, so there must be one to carry
    // it. The check relies on read_messages having filled out.messages already.
    const bool has_user_message =
        std::any_of(out.messages.begin(), out.messages.end(),
                    [](const ChatMessage& m) { return m.role == "user"; });
    if (!has_user_message) return "带图片的请求需要至少一条 user 消息";
    out.image = image.get<std::string>();
  }

  if (std::string error = read_number(body, "temperature", 0.0, 2.0, out.temperature);
      !error.empty()) {
    return error;
  }
  if (std::string error = read_number(body, "top_p", 0.0, 1.0, out.top_p); !error.empty())
    return error;
  if (!is_absent(body, "max_tokens")) {
    const json& value = body.at("max_tokens");
    // 100.0 is refused, since JSON numbers with a fraction part are parsed as floating point. An
    // unsigned value too big for int64 turns negative, as 18446744073709551615 becomes -1, and
    // fails the lower bound. What passes fits an int.
    if (!value.is_number_integer() || value.get<std::int64_t>() < 1 ||
        value.get<std::int64_t>() > 8192) {
      return "max_tokens 必须是 1 到 8192 之间的整数";
    }
    out.max_tokens = value.get<int>();
  }
  return {};
}

}  // namespace

// Both lists are built once and live until the program ends, so callers may keep the reference.
// The first deepseek and third alibaba names are also the defaults in read_request; keep them in
// step.
const std::vector<std::string>& allowed_models(Provider provider) {
  static const std::vector<std::string> deepseek{"deepseek-chat", "deepseek-reasoner"};
  static const std::vector<std::string> alibaba{"qwen-turbo", "qwen-plus", "qwen-max",
                                                "qwen-vl-plus", "qwen-vl-max"};
  return provider == Provider::deepseek ? deepseek : alibaba;
}

ChatRequestParse parse_chat_request(std::string_view body, const ProxyLimits& limits) {
  // Checked before parsing, so an oversized body costs no parse.
  if (body.size() > limits.max_body_bytes) {
    return {std::nullopt,
            "请求体过大：最多 " + std::to_string(limits.max_body_bytes / (1024 * 1024)) + " MiB"};
  }
  // A key given twice could mean one thing here and another to the provider.
  const std::optional<json> parsed = parse_strict_json(body);
  if (!parsed) {
    // The second, lenient parse runs only after a failure, to pick the text: a body it accepts is
    // valid JSON that broke one of the strict parser's extra rules.
    return {std::nullopt, json::accept(body) ? "请求体的 JSON 中有重复的字段，或嵌套过深、元素过多"
                                             : "请求体不是有效的 JSON"};
  }
  ChatRequest request;
  if (std::string error = read_request(*parsed, limits, request); !error.empty()) {
    return {std::nullopt, std::move(error)};
  }
  return {std::move(request), {}};
}

}  // namespace quorvex::server
