// The database layout and its migrations, tracked by PRAGMA user_version.
#pragma once

#include "db/sqlite.hpp"

namespace quorvex::server {

// Brings the schema to the newest version; refuses a file from a newer program.
void migrate_schema(Connection& connection);

}  // namespace quorvex::server
