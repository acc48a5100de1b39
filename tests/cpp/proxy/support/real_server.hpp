// How the proxy's end-to-end tests start the real quorvex-server program: its
// built-in pages, Qwen (DashScope) pointed at the fake provider under `key`,
// and every new account a trial member; `more` adds variables.
#pragma once

#include <map>
#include <string>

#include "support/fake_upstream.hpp"
#include "support/server_process.hpp"

namespace quorvex::test {

inline quorvex::testing::ServerLaunch real_server_launch(
    const FakeUpstream& fake, const std::string& key,
    const std::map<std::string, std::string>& more = {}) {
  quorvex::testing::ServerLaunch launch;
  launch.pages.clear();
  launch.environment = more;
  launch.environment["QUORVEX_DASHSCOPE_BASE_URL"] = fake.base_url() + "/compatible-mode/v1";
  launch.environment["QUORVEX_DASHSCOPE_API_KEY"] = key;
  launch.environment["QUORVEX_TRIAL_MEMBERSHIP"] = "1";
  return launch;
}

}  // namespace quorvex::test
