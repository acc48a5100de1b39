// libsodium must be initialised once before use; safe to call from any thread.
#pragma once

namespace quorvex::server {

void ensure_sodium();

}  // namespace quorvex::server
