// Sends one recording to an OpenAI-compatible transcription service
// ("<base_url>/audio/transcriptions", multipart fields `file` and `model`).
#pragma once

#include <string>
#include <string_view>

#include "asr/asr_options.hpp"
#include "asr/audio_signature.hpp"
#include "core/settings.hpp"

namespace quorvex::server {

struct Transcription {
  bool ok = false;
  std::string text;   // the recognised text when ok
  std::string error;  // a text for the page otherwise
  int status = 200;   // the status to answer the page with
};

// `model` names the service's transcription model.
Transcription transcribe(const ProviderSettings& service, const std::string& model,
                         const AsrOptions& options, std::string_view audio,
                         const AudioFormat& format);

}  // namespace quorvex::server
