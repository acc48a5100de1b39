// The cap on AI requests one user may have open at a time holds across two
// servers on one PostgreSQL database, and the places held by a server that
// was killed come back once their leases run out.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include <memory>
#include <thread>
#include <vector>

#include "support/api_client.hpp"
#include "support/eventually.hpp"
#include "support/server_process.hpp"
#include "support/test_postgres.hpp"

namespace quorvex::server::testing {
namespace {

using nlohmann::json;
using quorvex::testing::eventually;

// A provider that takes every connection and never answers, until stop():
// then it hangs up on all of them and stops listening.
class SilentProvider {
 public:
  SilentProvider() {
    // Close-on-exec: the servers and PostgreSQL started later must not keep it open.
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        listen(listener_, 64) != 0 || pipe2(wake_, O_CLOEXEC) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      throw std::runtime_error("the silent provider cannot listen");
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { accept_until_stopped(); });
  }
  ~SilentProvider() { stop(); }

  int port() const { return port_; }
  void stop() {
    if (!thread_.joinable()) return;
    const char byte = 0;
    (void)!write(wake_[1], &byte, 1);
    thread_.join();
    for (int held : held_) close(held);
    close(listener_);
    close(wake_[0]);
    close(wake_[1]);
  }

 private:
  void accept_until_stopped() {
    for (;;) {
      pollfd watched[2] = {{listener_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
      if (poll(watched, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (watched[1].revents != 0) return;
      const int connection = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (connection >= 0) held_.push_back(connection);
    }
  }

  int listener_ = -1;
  int wake_[2] = {-1, -1};
  int port_ = 0;
  std::vector<int> held_;
  std::thread thread_;
};

constexpr int kOpenPerUser = 2;

struct TwoServersOnOneProvider {
  SilentProvider provider;
  std::string url = TestPostgres::shared().create_database();
  std::unique_ptr<ServerProcess> a, b;
  std::string token;

  TwoServersOnOneProvider() {
    const std::map<std::string, std::string> environment = {
        {"QUORVEX_DATABASE_URL", url},
        {"QUORVEX_TRIAL_MEMBERSHIP", "1"},
        {"QUORVEX_DEEPSEEK_BASE_URL", "http://127.0.0.1:" + std::to_string(provider.port())},
        {"QUORVEX_DEEPSEEK_API_KEY", "test-key"},
        {"QUORVEX_PROXY_OPEN_REQUESTS_PER_USER", std::to_string(kOpenPerUser)},
        // Renewed every 2 s: a killed server's places stay taken for 4 to 6 s.
        {"QUORVEX_AI_LEASE_SECONDS", "6"}};
    a = std::make_unique<ServerProcess>(environment);
    b = std::make_unique<ServerProcess>(environment);
    token = ApiClient(a->port()).register_user(
        {{"email", "busy@example.com"}, {"password", "open requests 1"}});
  }

  Answer ask(int port) const {
    const std::string body = json{
        {"type", "deepseek"},
        {"model", "deepseek-chat"},
        {"messages", {{{"role", "user"}, {"content", "你好"}}}},
        {"stream", false}}.dump();
    return ApiClient(port).post("/api/proxy", body, bearer(token));
  }
  std::size_t leases() const {
    return std::stoul(query_postgres(url, "SELECT count(*) FROM ai_leases").at(0));
  }
};

bool refused_as_crowded(const Answer& answer) {
  return answer.status == 429 && answer.body.find("同时进行的 AI 请求过多") != std::string::npos;
}

TEST(TwoServersOpenRequests, TheCapPerUserCountsAcrossBoth) {
  TwoServersOnOneProvider servers;
  // One request left open on each server.
  std::vector<std::thread> waiting;
  std::vector<Answer> ends(kOpenPerUser);
  for (int i = 0; i < kOpenPerUser; ++i) {
    const int port = i % 2 ? servers.b->port() : servers.a->port();
    waiting.emplace_back([&, i, port] { ends[i] = servers.ask(port); });
  }
  EXPECT_TRUE(eventually([&] { return servers.leases() == kOpenPerUser; }));

  const Answer on_a = servers.ask(servers.a->port());
  EXPECT_TRUE(refused_as_crowded(on_a)) << on_a.status << " " << on_a.body;
  EXPECT_EQ(on_a.header("Retry-After"), "5");
  const Answer on_b = servers.ask(servers.b->port());
  EXPECT_TRUE(refused_as_crowded(on_b)) << on_b.status << " " << on_b.body;

  // However the open ones end (here the provider hangs up), their places come back.
  servers.provider.stop();
  for (auto& thread : waiting) thread.join();
  for (const Answer& end : ends) EXPECT_EQ(end.status, 502) << end.body;
  EXPECT_TRUE(eventually([&] { return servers.leases() == 0; }));
  for (int port : {servers.a->port(), servers.b->port()}) {
    const Answer again = servers.ask(port);
    EXPECT_EQ(again.status, 502) << again.body;  // let through, to a provider that is gone
  }
}

TEST(TwoServersOpenRequests, AKilledServersPlacesComeBackWhenTheirLeasesRunOut) {
  TwoServersOnOneProvider servers;
  std::vector<std::thread> waiting;
  for (int i = 0; i < kOpenPerUser; ++i) {
    waiting.emplace_back([&] { servers.ask(servers.a->port()); });
  }
  EXPECT_TRUE(eventually([&] { return servers.leases() == kOpenPerUser; }));
  servers.a->kill_now();
  for (auto& thread : waiting) thread.join();
  servers.provider.stop();  // from here on a request let through ends at once

  // The dead server's leases still count for a while...
  const Answer at_once = servers.ask(servers.b->port());
  EXPECT_TRUE(refused_as_crowded(at_once)) << at_once.status << " " << at_once.body;
  // ...and then no more: nobody renews them.
  EXPECT_TRUE(eventually([&] { return servers.ask(servers.b->port()).status == 502; }, 30));
}

}  // namespace
}  // namespace quorvex::server::testing
