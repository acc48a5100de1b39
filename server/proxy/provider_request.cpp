/*
 * Builds the outgoing side of a chat request: the URL, the model and the JSON body. It relies on
 * parse_chat_request having checked the fields and repeats none of those checks. provider_body
 * asks effective_model for the model and with_image for the one message that carries the picture,
 * and copies the other messages as they are.
 */
#include "proxy/provider_request.hpp"

namespace quorvex::server {

using nlohmann::json;

namespace {

// Only this prefix marks a vision model. One named differently would be swapped by effective_model
// whenever an image is attached.
bool is_vision_model(const std::string& model) { return model.starts_with("qwen-vl-"); }

json with_image(const ChatMessage& message, const std::string& image_url) {
  json parts = json::array();
  // A message with empty content sends the image part alone instead of an empty text part.
  if (!message.content.empty()) parts.push_back({{"type", "text"}, {"text", message.content}});
  parts.push_back({{"type", "image_url"}, {"image_url", {{"url", image_url}}}});
  return {{"role", message.role}, {"content", std::move(parts)}};
}

}  // namespace

std::string effective_model(const ChatRequest& request) {
  if (request.provider != Provider::alibaba || !request.image || is_vision_model(request.model)) {
    return request.model;
  }
  return request.model == "qwen-max" ? "qwen-vl-max" : "qwen-vl-plus";
}

json provider_body(const ChatRequest& request) {
  const bool send_image = request.provider == Provider::alibaba && request.image.has_value();
  // The size is an index no message has, so without an image the loop below never takes the image
  // branch.
  std::size_t image_index = request.messages.size();
  if (send_image) {
    // Counts down with an unsigned index: the test precedes the decrement, so index 0 is visited
    // and the loop then ends. For user, assistant, user it stops at 2.
    for (std::size_t i = request.messages.size(); i-- > 0;) {
      if (request.messages[i].role == "user") {
        image_index = i;
        break;
      }
    }
  }

  json messages = json::array();
  for (std::size_t i = 0; i < request.messages.size(); ++i) {
    const ChatMessage& message = request.messages[i];
    if (i == image_index) {
      messages.push_back(with_image(message, *request.image));
    } else {
      messages.push_back({{"role", message.role}, {"content", message.content}});
    }
  }

  json body = {{"model", effective_model(request)},
               {"messages", std::move(messages)},
               {"stream", request.stream}};
  // Unset options are left out altogether, so the provider applies its own defaults.
  if (request.temperature) body["temperature"] = *request.temperature;
  if (request.top_p) body["top_p"] = *request.top_p;
  if (request.max_tokens) body["max_tokens"] = *request.max_tokens;
  if (request.provider == Provider::alibaba && request.web_search) body["enable_search"] = true;
  return body;
}

const ProviderSettings& provider_settings(const Settings& settings, Provider provider) {
  return provider == Provider::deepseek ? settings.deepseek : settings.dashscope;
}

std::string chat_completions_url(const ProviderSettings& provider) {
  std::string url = provider.base_url;
  while (!url.empty() && url.back() == '/') url.pop_back();
  // All trailing slashes are gone by now: "base/v1//" gives "base/v1/chat/completions".
  return url + "/chat/completions";
}

std::string provider_name(Provider provider) {
  return provider == Provider::deepseek ? "DeepSeek" : "通义千问";
}

}  // namespace quorvex::server
