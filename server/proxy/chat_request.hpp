// The JSON body that the pages post to /api/proxy, checked field by field.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "proxy/proxy_limits.hpp"

namespace quorvex::server {

enum class Provider { deepseek, alibaba };

struct ChatMessage {
  std::string role;  // "system", "user" or "assistant"
  std::string content;
};

struct ChatRequest {
  Provider provider = Provider::deepseek;
  std::string model;
  std::vector<ChatMessage> messages;
  bool stream = false;
  std::optional<std::string> image;  // a checked image data URL
  bool web_search = false;
  std::optional<double> temperature;
  std::optional<double> top_p;
  std::optional<int> max_tokens;
};

struct ChatRequestParse {
  std::optional<ChatRequest> request;
  std::string error;  // a text for the caller when `request` is empty
};

// Parses and checks `body`. Unknown fields, wrong types, values out of range,
// models outside the provider's list and oversized contents are refused.
ChatRequestParse parse_chat_request(std::string_view body, const ProxyLimits& limits);

// The models each provider may be asked for.
const std::vector<std::string>& allowed_models(Provider provider);

}  // namespace quorvex::server
