// The proxy and speech routes mounted on an in-process server, with a fixed
// table of session tokens in place of the account service.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <thread>

#include "asr/asr_options.hpp"
#include "core/session_verifier.hpp"
#include "core/settings.hpp"
#include "http/http_server.hpp"
#include "http/work_pools.hpp"
#include "proxy/ai_gate.hpp"
#include "proxy/proxy_limits.hpp"
#include "proxy/upstream_driver.hpp"
#include "support/fake_upstream.hpp"

namespace quorvex::test {

inline const std::string kMemberToken = "member-token";
inline const std::string kOtherMemberToken = "other-member-token";
inline const std::string kVisitorToken = "visitor-token";  // logged in, not a member
inline const std::string kDeepSeekKey = "sk-deepseek-test-key";
inline const std::string kDashScopeKey = "sk-dashscope-test-key";
inline const std::string kAsrKey = "sk-asr-test-key";

class TokenTable : public server::SessionVerifier {
 public:
  TokenTable();
  std::optional<server::SessionUser> verify(std::string_view authorization) const override;

 private:
  std::map<std::string, server::SessionUser, std::less<>> users_;
};

// Both providers and the speech service pointed at `fake`, under the paths
// their real base URLs have; 32 places for AI requests.
server::Settings settings_for(const FakeUpstream& fake);

class TestServer {
 public:
  explicit TestServer(server::Settings settings, server::ProxyLimits limits = {},
                      server::AsrOptions asr = {});
  ~TestServer();

  int port() const { return port_; }

 private:
  server::Settings settings_;
  TokenTable tokens_;
  server::HttpServer http_;
  server::AiGate gate_;
  server::WorkPools pools_;
  server::UpstreamDriver driver_;
  std::thread thread_;
  int port_ = 0;
};

// One fake provider and one in-process server for every test of a suite
// (`Suite` is the deriving fixture, so that each suite has its own).
template <typename Suite>
class SharedProxyTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    fake_ = std::make_unique<FakeUpstream>();
    server_ = std::make_unique<TestServer>(settings_for(*fake_));
  }
  static void TearDownTestSuite() {
    server_.reset();
    fake_.reset();
  }

  static inline std::unique_ptr<FakeUpstream> fake_;
  static inline std::unique_ptr<TestServer> server_;
};

}  // namespace quorvex::test
