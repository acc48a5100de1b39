// POST /api/asr: speech-to-text through an OpenAI-compatible transcription service.
#pragma once

#include <httplib.h>

#include "core/session_verifier.hpp"
#include "core/settings.hpp"

namespace quorvex::server {

void register_asr_routes(httplib::Server& http, const Settings& settings,
                         const SessionVerifier& sessions);

}  // namespace quorvex::server
