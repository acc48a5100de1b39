// The chat proxy's request check: any body either gives a request within
// every limit or a refusal with a reason; never both, never neither.
#include <algorithm>

#include "fuzz_check.hpp"
#include "proxy/chat_request.hpp"

using quorvex::fuzz::expect;

// Hands the raw fuzz bytes to the parser as one body, then holds any accepted request to the same
// limits object the parser was given.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  quorvex::server::ProxyLimits limits;
  // Low limits let short inputs cross them: a ninth message must already be refused.
  limits.max_messages = 8;
  limits.max_message_text_bytes = 256;
  limits.max_image_bytes = 1024;
  const auto parsed =
      quorvex::server::parse_chat_request(quorvex::fuzz::as_text(data, size), limits);
  if (!parsed.request) {
    expect(!parsed.error.empty(), "a refusal without a reason");
    return 0;
  }
  expect(parsed.error.empty(), "an accepted request with an error");
  const auto& request = *parsed.request;
  const auto& models = quorvex::server::allowed_models(request.provider);
  expect(std::find(models.begin(), models.end(), request.model) != models.end(),
         "a model outside the provider's list");
  expect(!request.messages.empty() && request.messages.size() <= limits.max_messages,
         "message count outside the limit");
  // The limit covers all messages together: two of 200 bytes each pass 256 and fail, though either
  // alone would fit.
  std::size_t text_bytes = 0;
  for (const auto& message : request.messages) {
    expect(message.role == "system" || message.role == "user" || message.role == "assistant",
           "an unknown role");
    text_bytes += message.content.size();
  }
  expect(text_bytes <= limits.max_message_text_bytes, "message text over the limit");
  if (request.image) {
    // The size is that of the whole URL string, so its "data:image/" prefix counts towards the
    // 1024 bytes.
    expect(request.image->size() <= limits.max_image_bytes, "image over the limit");
    expect(request.image->starts_with("data:image/"), "an image that is no image data URL");
  }
  if (request.temperature) {
    // Both bounds are inclusive, and a NaN fails because its comparisons are false; an absent
    // value is skipped.
    expect(*request.temperature >= 0.0 && *request.temperature <= 2.0, "temperature out of range");
  }
  if (request.top_p) expect(*request.top_p >= 0.0 && *request.top_p <= 1.0, "top_p out of range");
  if (request.max_tokens) {
    expect(*request.max_tokens >= 1 && *request.max_tokens <= 8192, "max_tokens out of range");
  }
  return 0;
}
