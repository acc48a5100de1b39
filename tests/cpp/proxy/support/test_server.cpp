#include "support/test_server.hpp"

#include <stdexcept>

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
  settings.worker_threads = 32;
  return settings;
}

TestServer::TestServer(server::Settings settings, server::ProxyLimits limits,
                       server::AsrOptions asr)
    : settings_(std::move(settings)) {
  // As many workers as the settings say, as the real server has.
  const auto workers = static_cast<std::size_t>(settings_.worker_threads);
  http_.new_task_queue = [workers] { return new httplib::ThreadPool(workers); };
  http_.set_tcp_nodelay(true);
  server::register_proxy_routes(http_, settings_, tokens_, limits);
  server::register_asr_routes(http_, settings_, tokens_, asr);
  port_ = http_.bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("test server cannot listen");
  thread_ = std::thread([this] { http_.listen_after_bind(); });
}

TestServer::~TestServer() {
  http_.stop();
  thread_.join();
}

}  // namespace quorvex::test
