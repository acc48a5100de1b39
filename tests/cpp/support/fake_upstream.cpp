/*
 * Starts the fake provider as a child process and steers it over HTTP. The constructor must read
 * the address the program prints first, since the other calls use the port taken from it. Each
 * call opens its own HttpClient, so no connection is kept between them.
 */
#include "support/fake_upstream.hpp"

#include "support/http_client.hpp"
#include "support/loopback.hpp"

#include <stdexcept>

namespace quorvex::testing {

using nlohmann::json;

namespace {

// Status 0 is HttpClient's sign that no answer came. A body that is not JSON makes the parse
// throw.
json get_json(int port, const std::string& path) {
  const auto answer = HttpClient("127.0.0.1", port).get(path);
  if (answer.status == 0) throw std::runtime_error("fake upstream did not answer " + path);
  return json::parse(answer.body);
}

// Runs before the child is started, so an empty program name throws with nothing to clean up. Port
// 0 lets the system pick a free port.
std::vector<std::string> listen_arguments(const std::string& program,
                                          const std::vector<std::string>& extra_arguments) {
  if (program.empty()) throw std::runtime_error("this build has no fake upstream program");
  std::vector<std::string> arguments{"--listen", "127.0.0.1:0"};
  arguments.insert(arguments.end(), extra_arguments.begin(), extra_arguments.end());
  return arguments;
}

}  // namespace

#ifndef QUORVEX_FAKE_UPSTREAM
#define QUORVEX_FAKE_UPSTREAM ""  // a build without the fake provider
#endif

FakeUpstream::FakeUpstream() : FakeUpstream(QUORVEX_FAKE_UPSTREAM) {}

FakeUpstream::FakeUpstream(const std::string& program,
                           const std::vector<std::string>& extra_arguments)
    : process_(program, listen_arguments(program, extra_arguments)) {
  // Its first line is its address, "http://127.0.0.1:<port>".
  base_url_ = process_.read_line();
  // A throw here still stops the program, because process_ is already built and gets destroyed.
  port_ = loopback_port_in(base_url_);
  if (port_ == 0) throw std::runtime_error("fake upstream did not report its address");
}

json FakeUpstream::last_request() const { return get_json(port_, "/__last_request"); }

json FakeUpstream::stats() const { return get_json(port_, "/__stats"); }

void FakeUpstream::reset() const {
  HttpClient("127.0.0.1", port_).post("/__reset", {}, "", "text/plain");
}

void FakeUpstream::set_scenario(const std::string& scenario) const {
  const auto answer =
      HttpClient("127.0.0.1", port_).post("/__scenario", {}, scenario, "text/plain");
  if (answer.status != 200) throw std::runtime_error("fake upstream refused " + scenario);
}

// The doubled braces make messages an array holding one object.
std::string FakeUpstream::reference_answer(const std::string& model) const {
  const json body = {{"model", model}, {"messages", {{{"role", "user"}, {"content", "?"}}}}};
  const auto answer =
      HttpClient("127.0.0.1", port_).post("/chat/completions", {}, body.dump(), "application/json");
  if (answer.status != 200) throw std::runtime_error("no reference answer");
  return json::parse(answer.body)["choices"][0]["message"]["content"].get<std::string>();
}

}  // namespace quorvex::testing
