// Limits of the speech route. The transcription model is a setting
// (Settings::asr_model).
#pragma once

#include <chrono>
#include <cstddef>

#include <httplib.h>

#include "core/session_verifier.hpp"
#include "core/settings.hpp"

namespace quorvex::server {

struct AsrOptions {
  std::size_t max_audio_bytes = 25 * 1024 * 1024;  // the usual limit of such services
  std::chrono::milliseconds connect_timeout{10'000};
  // The pages give up after 45 s; answer before they do.
  std::chrono::milliseconds total_timeout{40'000};
};

// As register_asr_routes, with explicit options.
void register_asr_routes(httplib::Server& http, const Settings& settings,
                         const SessionVerifier& sessions, const AsrOptions& options);

}  // namespace quorvex::server
