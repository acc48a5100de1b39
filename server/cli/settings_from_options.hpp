// The settings a command runs with: defaults, then the configuration file, then
// the environment, then the command line.
#pragma once

#include "cli/command_line.hpp"
#include "core/settings.hpp"

namespace quorvex::server {

Settings settings_for_serve(const ServeOptions& options);
Settings settings_for_admin(const AdminOptions& options);

}  // namespace quorvex::server
