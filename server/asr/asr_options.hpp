// Limits of the speech route. The transcription model is a setting
// (Settings::asr_model).
#pragma once

#include <chrono>
#include <cstddef>

namespace quorvex::server {

struct AsrOptions {
  std::size_t max_audio_bytes = 25 * 1024 * 1024;  // the usual limit of such services
  std::chrono::milliseconds connect_timeout{10'000};
  // The pages give up after 45 s; answer before they do.
  std::chrono::milliseconds total_timeout{40'000};
};

}  // namespace quorvex::server
