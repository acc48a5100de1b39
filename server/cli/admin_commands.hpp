// quorvex-server admin …: membership and the list of accounts, on the same
// database as a running server (SQLite's locking keeps both consistent).
#pragma once

#include <iosfwd>

#include "cli/command_line.hpp"
#include "core/settings.hpp"

namespace quorvex::server {

// Returns the exit status; reports to `out` and failures to `err`.
int run_admin(const AdminOptions& options, const Settings& settings, std::ostream& out,
              std::ostream& err);

}  // namespace quorvex::server
