// One-line notes about proxy traffic on stderr. Callers pass only facts about
// a request (user id, provider, model, outcome), never contents or keys.
#pragma once

#include <string_view>

namespace quorvex::server {

void log_proxy_note(std::string_view note);

}  // namespace quorvex::server
