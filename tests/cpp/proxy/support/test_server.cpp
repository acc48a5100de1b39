/*
 * Runs the proxy and speech routes on a real loopback server inside the test process. Settings
 * point the three upstream services at one fake, and a fixed token table answers the gate's
 * session checks. The constructor binds a port and mounts the routes before its thread starts
 * serving; the destructor stops that loop and joins the thread.
 */
#include "support/test_server.hpp"

#include "asr/asr_routes.hpp"
#include "proxy/proxy_routes.hpp"

namespace quorvex::test {

TokenTable::TokenTable() {
  users_[kMemberToken] = {1, "member@example.com", "member", true};
  users_[kOtherMemberToken] = {2, "other@example.com", "other", true};
  users_[kVisitorToken] = {3, "visitor@example.com", "visitor", false};
}

std::optional<server::SessionUser> TokenTable::verify(std::string_view authorization) const {
  constexpr std::string_view kPrefix = "Bearer ";
  if (!authorization.starts_with(kPrefix)) return std::nullopt;
  // The map's std::less<> comparator allows this lookup by string_view, without building a
  // std::string key.
  const auto it = users_.find(authorization.substr(kPrefix.size()));
  if (it == users_.end()) return std::nullopt;
  return it->second;
}

server::Settings settings_for(const FakeUpstream& fake) {
  server::Settings settings;
  settings.deepseek = {fake.base_url() + "/deepseek", kDeepSeekKey};
  settings.dashscope = {fake.base_url() + "/compatible-mode/v1/", kDashScopeKey};
  settings.asr = {fake.base_url() + "/v1", kAsrKey};
  settings.proxy_requests_per_minute = 1000;
  settings.proxy_request_burst = 1000;
  settings.worker_threads = 32;
  return settings;
}

TestServer::TestServer(server::Settings settings, server::ProxyLimits limits,
                       server::AsrOptions asr)
    : settings_(std::move(settings)),
      http_(server::TransportOptions{}),
      gate_(settings_, tokens_),
      pools_(
          server::WorkPools::for_this_machine(server::forward_capacity(settings_.worker_threads))) {
  server::Router router;
  server::add_proxy_routes(router, settings_, gate_, driver_, pools_, limits);
  server::add_asr_routes(router, settings_, gate_, pools_, asr);
  // Port 0 lets the system pick a free port, and listen returns the one bound, which port() then
  // reports.
  port_ = http_.listen("127.0.0.1", 0);
  http_.set_routes(0, std::move(router));
  thread_ = std::thread([this] { http_.run(); });
}

TestServer::~TestServer() {
  // run() has to return before join can, so the stop comes first.
  http_.stop();
  thread_.join();
}

}  // namespace quorvex::test
