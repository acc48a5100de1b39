/*
 * Posts a recording to the transcription service and reduces whatever happens to a Transcription.
 * transcribe() waits for the transfer to end, collects the answer through a callback and then
 * tests the outcomes in a fixed order: too large, timed out, not finished, error status, unusable
 * JSON. Failures become 502 or 504, with a text for the page.
 */
#include "asr/transcription_client.hpp"

#include <nlohmann/json.hpp>

#include "http/strict_json.hpp"
#include "proxy/proxy_errors.hpp"
#include "proxy/proxy_log.hpp"
#include "proxy/upstream_transfer.hpp"

namespace quorvex::server {

namespace {
constexpr std::size_t kMaxAnswerBytes = 1024 * 1024;
constexpr std::string_view kServiceName = "语音识别";

Transcription failure(int status, std::string error) {
  return {false, {}, std::move(error), status};
}
}  // namespace

Transcription transcribe(const ProviderSettings& service, const std::string& model,
                         const AsrOptions& options, std::string_view audio,
                         const AudioFormat& format) {
  std::string base = service.base_url;
  while (!base.empty() && base.back() == '/') base.pop_back();

  UpstreamPost post;
  post.url = base + "/audio/transcriptions";
  post.api_key = service.api_key;
  post.connect_timeout = options.connect_timeout;
  post.total_timeout = options.total_timeout;

  std::string answer;
  bool too_large = false;
  UpstreamCallbacks callbacks;
  // Returning false stops the transfer. With 1,000,000 bytes held, a piece of 50,000 would pass
  // the 1,048,576 limit and is dropped.
  callbacks.on_body = [&](long, std::string_view, std::string_view bytes) {
    too_large = answer.size() + bytes.size() > kMaxAnswerBytes;
    if (!too_large) answer.append(bytes);
    return !too_large;
  };
  const std::string filename = "recording." + std::string(format.extension);
  const UpstreamResult result =
      post_upstream_multipart(post, {{"model", model}, {"response_format", "json"}},
                              {{"file", filename, std::string(format.mime), audio}}, callbacks);
  log_proxy_note("asr (" + std::to_string(audio.size()) + " bytes " +
                 std::string(format.extension) + "): HTTP " + std::to_string(result.status) +
                 (result.detail.empty() ? "" : ", " + result.detail));

  // Comes first because the stopped transfer could otherwise be reported as a connection failure.
  if (too_large) return failure(502, "语音识别服务的回答过大");
  if (result.end == UpstreamEnd::timed_out) return failure(504, "语音识别服务响应超时，请重试");
  if (result.end != UpstreamEnd::finished) return failure(502, "无法连接语音识别服务，请稍后再试");
  // The provider's own status is not passed on: its 401 would look to the page like an expired
  // log-in.
  if (result.status < 200 || result.status >= 300) {
    const nlohmann::json error =
        provider_error(static_cast<int>(result.status), answer, kServiceName, service.api_key);
    return failure(502, error["message"].get<std::string>());
  }
  const nlohmann::json parsed = parse_strict_json(answer).value_or(nlohmann::json());
  // Malformed JSON became null above and fails the first test.
  if (!parsed.is_object() || !parsed.contains("text") || !parsed["text"].is_string()) {
    return failure(502, "语音识别服务返回了无法识别的回答");
  }
  return {true, parsed["text"].get<std::string>(), {}, 200};
}

}  // namespace quorvex::server
