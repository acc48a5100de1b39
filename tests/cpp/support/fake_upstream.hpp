// The fake OpenAI-compatible provider program, run for the length of a test
// (or a benchmark) on a port it picks itself.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/child_process.hpp"

namespace quorvex::testing {

class FakeUpstream {
 public:
  FakeUpstream();  // this build's fake-openai-upstream
  explicit FakeUpstream(const std::string& program,
                        const std::vector<std::string>& extra_arguments = {});

  const std::string& base_url() const { return base_url_; }
  int port() const { return port_; }
  pid_t pid() const { return process_.pid(); }

  nlohmann::json last_request() const;  // GET /__last_request
  nlohmann::json stats() const;         // GET /__stats
  void reset() const;                   // POST /__reset
  // POST /__scenario: how later requests are answered (empty: normally).
  void set_scenario(const std::string& scenario) const;
  // The plain (non-streamed) answer text the fake gives `model`.
  std::string reference_answer(const std::string& model) const;

 private:
  ChildProcess process_;
  std::string base_url_;
  int port_ = 0;
};

}  // namespace quorvex::testing

// The proxy suite names it from its own namespace.
namespace quorvex::test {
using quorvex::testing::FakeUpstream;
}
