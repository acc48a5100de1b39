// What idle, slow and many connections cost: no thread each, a deadline for
// the request head, an idle time-out, a cap per client address; and a
// SIGTERM ends the process within seconds whatever stays open.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "support/raw_http.hpp"
#include "support/server_process.hpp"

namespace quorvex::server::testing {
namespace {

using Clock = std::chrono::steady_clock;

// The slowest of `count` /healthz round trips from 127.0.0.1, each on a fresh connection.
std::chrono::milliseconds slowest_health_check(int port, int count) {
  std::chrono::milliseconds slowest{0};
  for (int i = 0; i < count; ++i) {
    const auto started = Clock::now();
    const auto answer = raw_exchange(port, "GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n", 10s);
    EXPECT_TRUE(answer && answer->status == 200);
    slowest = std::max(
        slowest, std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started));
  }
  return slowest;
}

// The most a health check may take while others hold connections open: half
// a second on a quiet machine, more on a machine already slow to answer with
// nothing held (measured first, in the same run). A connection that held a
// thread, as on the first server, stalled every check for seconds or for good.
std::chrono::milliseconds not_starved_bound(std::chrono::milliseconds slowest_unloaded) {
  return std::max<std::chrono::milliseconds>(500ms, 10 * slowest_unloaded);
}

std::vector<std::unique_ptr<RawConnection>> open_connections(int port, const std::string& source,
                                                             int count) {
  std::vector<std::unique_ptr<RawConnection>> connections;
  for (int i = 0; i < count; ++i) {
    connections.push_back(std::make_unique<RawConnection>(port, source));
    EXPECT_TRUE(connections.back()->connected());
  }
  return connections;
}

TEST(ConnectionLimits, IdleAndHalfSentConnectionsStopNobody) {
  ServerProcess server;
  const auto bound = not_starved_bound(slowest_health_check(server.port(), 20));
  std::vector<std::unique_ptr<RawConnection>> held;
  // 750 idle connections from three addresses, and 250 that sent half a head.
  for (const char* source : {"127.0.0.2", "127.0.0.3", "127.0.0.4"}) {
    auto idle = open_connections(server.port(), source, 250);
    std::move(idle.begin(), idle.end(), std::back_inserter(held));
  }
  auto half = open_connections(server.port(), "127.0.0.5", 250);
  for (auto& connection : half) connection->send("GET /healthz HTTP/1.1\r\nHost: x\r\nX-Slow: ");
  std::move(half.begin(), half.end(), std::back_inserter(held));

  EXPECT_LT(slowest_health_check(server.port(), 20), bound);
  // Kept-alive clients beyond any thread count still get quick answers.
  std::vector<std::unique_ptr<RawConnection>> kept =
      open_connections(server.port(), "127.0.0.6", 200);
  const auto started = Clock::now();
  for (auto& connection : kept) {
    ASSERT_TRUE(connection->send("GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n"));
  }
  for (auto& connection : kept) {
    const auto answer = connection->read_answer(5s);
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->status, 200);
  }
  EXPECT_LT(Clock::now() - started, 2s);
}

TEST(ConnectionLimits, OneAddressCannotHoldMoreThanItsShare) {
  ServerProcess server;
  const auto bound = not_starved_bound(slowest_health_check(server.port(), 5));
  auto mine = open_connections(server.port(), "127.0.0.7", 256);
  // Every one of them is served…
  ASSERT_TRUE(mine.back()->send("GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n"));
  const auto answer = mine.back()->read_answer();
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->status, 200);
  // …further ones from the same address are closed at once…
  auto extra = open_connections(server.port(), "127.0.0.7", 5);
  for (auto& connection : extra) EXPECT_TRUE(connection->closed_by_server(2s));
  // …while other addresses are not affected.
  EXPECT_LT(slowest_health_check(server.port(), 5), bound);
}

TEST(ConnectionLimits, AHeadThatTricklesInIsCutOffAtItsDeadline) {
  ServerProcess server(std::map<std::string, std::string>{{"QUORVEX_HEADER_TIMEOUT_MS", "600"}});
  RawConnection slow(server.port());
  const auto started = Clock::now();
  slow.send("GET /healthz HTTP/1.1\r\n");
  bool cut = false;
  for (int i = 0; i < 40 && !cut; ++i) {
    // One header line every 100 ms: each read would reset a plain idle timer.
    cut = !slow.send("X-Line-" + std::to_string(i) + ": 1\r\n") || slow.closed_by_server(100ms);
  }
  EXPECT_TRUE(cut);
  const auto lasted = Clock::now() - started;
  EXPECT_GE(lasted, 500ms);
  EXPECT_LT(lasted, 2500ms);
}

TEST(ConnectionLimits, AnIdleKeptAliveConnectionIsClosed) {
  ServerProcess server(std::map<std::string, std::string>{{"QUORVEX_IDLE_TIMEOUT_MS", "500"}});
  RawConnection connection(server.port());
  ASSERT_TRUE(connection.send("GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n"));
  ASSERT_TRUE(connection.read_answer().has_value());
  const auto started = Clock::now();
  EXPECT_TRUE(connection.closed_by_server(3s));
  EXPECT_GE(Clock::now() - started, 400ms);
}

TEST(ConnectionLimits, SigtermEndsTheProcessWhateverStaysOpen) {
  auto server = std::make_unique<ServerProcess>();
  auto idle = open_connections(server->port(), "127.0.0.8", 50);
  RawConnection kept(server->port());
  ASSERT_TRUE(kept.send("GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n"));
  ASSERT_TRUE(kept.read_answer().has_value());
  RawConnection half(server->port());
  half.send("POST /api/auth/login HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\n{");
  const auto started = Clock::now();
  EXPECT_TRUE(server->terminate_within(5s));
  EXPECT_LT(Clock::now() - started, 5s);
  EXPECT_TRUE(kept.closed_by_server(1s));
}

TEST(ConnectionLimits, CallersTurnedAwayDoNotKeepTheirConnection) {
  ServerProcess server;
  const std::string body = R"({"type":"alibaba","model":"qwen-turbo","messages":[]})";
  for (const std::string& authorization :
       {std::string(), std::string("Authorization: Bearer nope\r\n")}) {
    RawConnection connection(server.port());
    connection.send("POST /api/proxy HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n" +
                    authorization + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
                    body);
    const auto answer = connection.read_answer();
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->status, 401);
    EXPECT_EQ(answer->header("connection"), "close");
    EXPECT_TRUE(connection.closed_by_server(2s));
  }
}

}  // namespace
}  // namespace quorvex::server::testing
