// The fake OpenAI-compatible upstream program, run for the length of a test.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "support/child_process.hpp"

namespace quorvex::test {

class FakeUpstream {
 public:
  FakeUpstream();

  const std::string& base_url() const { return base_url_; }
  int port() const { return port_; }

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

}  // namespace quorvex::test
