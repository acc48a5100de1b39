#include "asr/asr_routes.hpp"

#include <memory>

#include <nlohmann/json.hpp>

#include "asr/asr_options.hpp"
#include "asr/audio_signature.hpp"
#include "asr/transcription_client.hpp"
#include "proxy/proxy_errors.hpp"
#include "proxy/request_body.hpp"

namespace quorvex::server {
namespace {

// Multipart framing and any small extra fields on top of the recording itself.
constexpr std::size_t kFormOverheadBytes = 64 * 1024;

struct AsrContext {
  const Settings& settings;
  const SessionVerifier& sessions;
  const AsrOptions options;
};

void answer(httplib::Response& res, int status, bool success, std::string_view text,
            std::string_view error) {
  res.status = status;
  res.set_content(json_text({{"success", success}, {"text", text}, {"error", error}}),
                  "application/json; charset=utf-8");
}

void answer_failure(httplib::Response& res, int status, std::string_view error) {
  answer(res, status, false, "", error);
}

std::string mebibytes(std::size_t bytes) { return std::to_string(bytes / (1024 * 1024)) + " MiB"; }

void handle_transcription(const AsrContext& context, const httplib::Request& req,
                          httplib::Response& res, const httplib::ContentReader& reader) {
  const std::string authorization = req.get_header_value("Authorization");
  if (authorization.empty() || !context.sessions.verify(authorization)) {
    close_after_answer(res);
    return answer_failure(res, 401, authorization.empty() ? kMissingTokenText : kInvalidTokenText);
  }
  if (!context.settings.asr.configured()) {
    close_after_answer(res);
    return answer_failure(
        res, 503, "语音识别服务尚未配置（服务器需要 QUORVEX_ASR_BASE_URL），请改用文字输入");
  }
  if (!req.is_multipart_form_data()) {
    close_after_answer(res);
    return answer_failure(res, 400, "请以 multipart/form-data 上传录音（字段 audio）");
  }

  std::vector<FormPart> parts;
  const std::size_t max_audio = context.options.max_audio_bytes;
  switch (read_form(reader, max_audio + kFormOverheadBytes, parts)) {
    case BodyRead::complete:
      break;
    case BodyRead::too_large:
      close_after_answer(res);
      return answer_failure(res, 413, "录音过大：最多 " + mebibytes(max_audio));
    case BodyRead::failed:
      close_after_answer(res);
      return answer_failure(res, 400, "上传的表单无法读取");
  }

  const FormPart* audio = nullptr;
  for (const FormPart& part : parts) {
    if (part.name == "audio" && !part.filename.empty()) audio = &part;
  }
  if (audio == nullptr) return answer_failure(res, 400, "缺少录音文件（字段 audio）");
  if (audio->content.empty()) return answer_failure(res, 400, "录音为空");
  if (audio->content.size() > max_audio) {
    return answer_failure(res, 413, "录音过大：最多 " + mebibytes(max_audio));
  }
  const std::optional<AudioFormat> format = detect_audio_format(audio->content);
  if (!format) {
    return answer_failure(res, 415, "不支持的录音格式（支持 WebM、Ogg、WAV、MP3、M4A/MP4）");
  }

  const Transcription result = transcribe(context.settings.asr, context.settings.asr_model,
                                          context.options, audio->content, *format);
  if (!result.ok) return answer_failure(res, result.status, result.error);
  answer(res, 200, true, result.text, "");
}

}  // namespace

void register_asr_routes(httplib::Server& http, const Settings& settings,
                         const SessionVerifier& sessions, const AsrOptions& options) {
  auto context = std::make_shared<const AsrContext>(AsrContext{settings, sessions, options});
  http.Post("/api/asr", [context](const httplib::Request& req, httplib::Response& res,
                                  const httplib::ContentReader& reader) {
    handle_transcription(*context, req, res, reader);
  });
}

void register_asr_routes(httplib::Server& http, const Settings& settings,
                         const SessionVerifier& sessions) {
  register_asr_routes(http, settings, sessions, AsrOptions{});
}

}  // namespace quorvex::server
