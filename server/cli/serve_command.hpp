// quorvex-server serve: opens the data directory, binds the listeners of the
// chosen mode, prints the one start line and serves until SIGINT or SIGTERM.
#pragma once

#include <iosfwd>

#include "core/settings.hpp"

namespace quorvex::server {

// Call first in main, before any thread starts, so that every thread inherits
// the mask and the stop signals reach only the serve command's waiter.
void block_stop_signals();

// Returns the exit status. Throws ConfigError, ListenError or std::runtime_error
// (a data directory or database that cannot be used).
int run_serve(Settings settings, std::ostream& out);

}  // namespace quorvex::server
