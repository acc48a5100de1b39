// The PostgreSQL schema and its migrations.
#pragma once

#include "db/postgres/pg_connection.hpp"

namespace quorvex::server {

// Brings the schema up to date. Several servers may start at once: a
// session-level advisory lock lets one migrate while the others wait, and they
// then find nothing left to do. Throws PgError, or when the database was
// written by a newer quorvex-server.
void migrate_pg_schema(PgConnection& connection);

}  // namespace quorvex::server
