/*
 * Serves the speech route: it takes one uploaded recording, has it transcribed and answers in a
 * {success, text, error} shape. admit() judges the request head before the body is read;
 * handle_transcription() then checks the form through read_upload(), takes a place at the gate and
 * posts the slow provider call to the speech pool, from where the reply is sent. Refusals made
 * here go through failure(), so the page finds the same fields on each path.
 */
#include "asr/asr_routes.hpp"

#include <memory>
#include <variant>

#include <nlohmann/json.hpp>

#include "asr/audio_signature.hpp"
#include "asr/transcription_client.hpp"
#include "http/multipart.hpp"
#include "proxy/proxy_errors.hpp"

namespace quorvex::server {
namespace {

// Multipart framing and any small extra fields on top of the recording itself.
constexpr std::size_t kFormOverheadBytes = 64 * 1024;

// Shared by the route's callbacks and its queued jobs. The references must stay valid as long as
// either can run; options is a copy, so a caller's temporary will do.
struct AsrContext {
  const Settings& settings;
  AiGate& gate;
  BlockingPool& speech;
  const AsrOptions options;
};

Response answer(int status, bool success, std::string_view text, std::string_view error) {
  Response res;
  res.status = status;
  res.set_content(json_text({{"success", success}, {"text", text}, {"error", error}}),
                  "application/json; charset=utf-8");
  return res;
}

Response failure(int status, std::string_view error) { return answer(status, false, "", error); }

std::string mebibytes(std::size_t bytes) { return std::to_string(bytes / (1024 * 1024)) + " MiB"; }

// Before the body: the same member check as the chat proxy, then the service
// and the form type, so an upload that cannot succeed is never read.
std::optional<Response> admit(const AsrContext& context, Request& head) {
  std::optional<Response> refused = context.gate.admit_member(head);
  if (refused) {
    // The speech route answers in its own {success, text, error} shape.
    const nlohmann::json body = nlohmann::json::parse(refused->body, nullptr, false);
    // An unparsable body arrives here as a discarded value, not as an exception, and gives an
    // empty error text.
    Response shaped = failure(refused->status, body.is_object() ? body.value("error", "") : "");
    // The upload has not been read at this point, so the connection is not kept for another
    // request.
    shaped.close = true;
    shaped.user_id = refused->user_id;
    return shaped;
  }
  if (!context.settings.asr.configured()) {
    Response res =
        failure(503, "语音识别服务尚未配置（服务器需要 QUORVEX_ASR_BASE_URL），请改用文字输入");
    res.close = true;
    return res;
  }
  if (head.media_type() != "multipart/form-data") {
    Response res = failure(415, "请以 multipart/form-data 上传录音（字段 audio）");
    res.close = true;
    return res;
  }
  return std::nullopt;
}

struct Upload {
  std::string audio;
  AudioFormat format;
};

// Checks the uploaded form; an answer when it cannot be transcribed.
std::variant<Upload, Response> read_upload(const AsrContext& context, const Request& req) {
  const std::optional<std::vector<FormPart>> parts = parse_multipart(req);
  if (!parts) return failure(400, "上传的表单无法读取");
  const FormPart* audio = nullptr;
  for (const FormPart& part : *parts) {
    // A text field named "audio" has no filename and is passed over; of several files the last one
    // counts.
    if (part.name == "audio" && !part.filename.empty()) audio = &part;
  }
  const std::size_t max_audio = context.options.max_audio_bytes;
  if (audio == nullptr) return failure(400, "缺少录音文件（字段 audio）");
  if (audio->content.empty()) return failure(400, "录音为空");
  // The route's body limit includes form overhead, so a recording a little over max_audio can get
  // this far and needs its own check.
  if (audio->content.size() > max_audio)
    return failure(413, "录音过大：最多 " + mebibytes(max_audio));
  const std::optional<AudioFormat> format = detect_audio_format(audio->content);
  if (!format) return failure(415, "不支持的录音格式（支持 WebM、Ogg、WAV、MP3、M4A/MP4）");
  return Upload{audio->content, *format};
}

void handle_transcription(AsrContext& context, Request& req, const Reply& reply) {
  const SessionUser& user = AiGate::caller(req);
  auto upload = read_upload(context, req);
  if (auto* refused = std::get_if<Response>(&upload)) {
    refused->user_id = user.id;
    return reply(std::move(*refused));
  }
  AiGate::Entry entry = context.gate.enter(
      user, "speech", [](int status, const std::string& text) { return failure(status, text); });
  if (entry.refusal) {
    entry.refusal->user_id = user.id;
    return reply(std::move(*entry.refusal));
  }
  // The job may run after this function has returned, so it owns the audio and the slot and uses a
  // copied user id instead of the request's.
  auto job = std::make_shared<Upload>(std::move(std::get<Upload>(upload)));
  auto slot = std::shared_ptr<ForwardSlot>(std::move(entry.slot));
  const std::int64_t user_id = user.id;
  const bool queued = context.speech.try_post([&context, job, slot, reply, user_id] {
    const Transcription result = transcribe(context.settings.asr, context.settings.asr_model,
                                            context.options, job->audio, job->format);
    // Frees the place before replying, so a client that sends its next recording at once does not
    // compete with its own finished one.
    slot->release();
    // transcribe() reports its failures as 502 or 504, so each of them is counted here.
    if (!result.ok && result.status >= 500) context.gate.events().failed("asr");
    Response res =
        result.ok ? answer(200, true, result.text, "") : failure(result.status, result.error);
    res.user_id = user_id;
    reply(std::move(res));
  });
  // A job that was not queued never runs, so the reply has to come from here.
  if (!queued) {
    Response busy = failure(503, "AI 服务繁忙，请稍后再试。");
    busy.headers.set("Retry-After", "5");
    busy.close = true;
    reply(std::move(busy));
  }
}

}  // namespace

void add_asr_routes(Router& router, const Settings& settings, AiGate& gate, const WorkPools& pools,
                    const AsrOptions& options) {
  auto context = std::make_shared<AsrContext>(AsrContext{settings, gate, *pools.speech, options});
  router.post(
      "/api/asr",
      [context](Request& request, const Reply& reply) {
        handle_transcription(*context, request, reply);
      },
      {.max_body = options.max_audio_bytes + kFormOverheadBytes,
       .pool = pools.ai.get(),
       .admit = [context](Request& head) { return admit(*context, head); },
       .refusal = [max = options.max_audio_bytes](
                      int status) { return failure(status, "录音过大：最多 " + mebibytes(max)); }});
}

}  // namespace quorvex::server
