// The lock that picks which server polls a source: one per source on a
// connection shared by all of a server's sources, refused to a second
// server while held, and lost with the connection that held it.
#include <gtest/gtest.h>

#include <set>

#include "support/test_postgres.hpp"
#include "telemetry/pg_source_lock.hpp"

namespace quorvex::server::telemetry {
namespace {

using quorvex::testing::query_postgres;

// The pids of the sessions holding telemetry locks, one row per lock.
std::vector<std::string> lock_holders(const std::string& url) {
  return query_postgres(url,
                        "SELECT pid FROM pg_locks WHERE locktype = 'advisory'"
                        " AND classid = 72513605 AND granted ORDER BY pid");
}

TEST(SourceLock, OneServerAtATimeAndLostWithItsConnection) {
  const std::string url = quorvex::testing::TestPostgres::shared().create_database();
  PgLockSession first_server(url), second_server(url);
  PgSourceLock room_first(first_server, "room-1"), hall_first(first_server, "hall-2");
  PgSourceLock room_second(second_server, "room-1"), hall_second(second_server, "hall-2");
  PgSourceLock plant_second(second_server, "plant"), plant_first(first_server, "plant");

  EXPECT_TRUE(room_first.check());
  EXPECT_TRUE(room_first.check());  // still held: confirmed, not taken twice
  EXPECT_TRUE(hall_first.check());
  EXPECT_FALSE(room_second.check());
  EXPECT_FALSE(hall_second.check());
  EXPECT_TRUE(plant_second.check());  // another source is free for the other server
  EXPECT_FALSE(plant_first.check());
  // Three locks, two connections: a server's sources share one.
  const auto holders = lock_holders(url);
  ASSERT_EQ(holders.size(), 3u);
  EXPECT_EQ(std::set<std::string>(holders.begin(), holders.end()).size(), 2u);

  // The first server's link to the database breaks (waiting for its end):
  // both its locks go with it, and the second server takes room-1.
  query_postgres(url,
                 "SELECT pg_terminate_backend(pid, 10000) FROM pg_locks WHERE locktype ="
                 " 'advisory' AND classid = 72513605 AND objid = hashtext('room-1')::oid");
  EXPECT_TRUE(room_second.check());
  EXPECT_FALSE(room_first.check());
  EXPECT_FALSE(room_first.held());
  // On its new connection the first server holds nothing it took before:
  // hall-2 is taken afresh, really held (the second server is refused).
  EXPECT_TRUE(hall_first.check());
  EXPECT_FALSE(hall_second.check());
  EXPECT_EQ(lock_holders(url).size(), 3u);
}

}  // namespace
}  // namespace quorvex::server::telemetry
