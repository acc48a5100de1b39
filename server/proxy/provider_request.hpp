// Turns a checked chat request into the provider's OpenAI-compatible request.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "core/settings.hpp"
#include "proxy/chat_request.hpp"

namespace quorvex::server {

// The model that actually serves `request`: a Qwen request with an image goes
// to the vision model of the same tier (qwen-max → qwen-vl-max, others →
// qwen-vl-plus); everything else keeps its model.
std::string effective_model(const ChatRequest& request);

// The chat-completions body. Qwen: the image becomes an image part of the
// last user message and `web_search` becomes DashScope's `enable_search`.
// DeepSeek's chat API takes neither, so both are left out for it.
nlohmann::json provider_body(const ChatRequest& request);

const ProviderSettings& provider_settings(const Settings& settings, Provider provider);

// "<base_url>/chat/completions", tolerating a trailing slash on the base URL.
std::string chat_completions_url(const ProviderSettings& provider);

// A display name for error texts ("DeepSeek", "通义千问").
std::string provider_name(Provider provider);

}  // namespace quorvex::server
