// POST /api/asr: speech-to-text through an OpenAI-compatible transcription service.
#pragma once

#include "asr/asr_options.hpp"
#include "core/settings.hpp"
#include "http/router.hpp"
#include "http/work_pools.hpp"
#include "proxy/ai_gate.hpp"

namespace quorvex::server {

// Behind the same gate as /api/proxy (member, places, per-user budget); the
// upload waits on the provider on the speech pool.
void add_asr_routes(Router& router, const Settings& settings, AiGate& gate, const WorkPools& pools,
                    const AsrOptions& options = {});

}  // namespace quorvex::server
