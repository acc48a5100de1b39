/*
 * Starts the fake provider as a child process and steers it over loopback HTTP. The constructor
 * takes the port from the line the child prints, and the later calls connect to that port with a
 * client of their own. The recorded request and the scenario live in the child, so even const
 * methods can change how it behaves.
 */
#include "support/fake_upstream.hpp"

#include "common/http_client.hpp"

#include <stdexcept>

namespace quorvex::test {

using nlohmann::json;

namespace {

json get_json(int port, const std::string& path) {
  const auto answer = quorvex::testing::HttpClient("127.0.0.1", port).get(path);
  // Status 0 means that no answer came. Any other answer is parsed, and text that is not JSON
  // throws.
  if (answer.status == 0) throw std::runtime_error("fake upstream did not answer " + path);
  return json::parse(answer.body);
}

}  // namespace

// Port 0 lets the system pick a free port, so fakes running side by side do not collide.
FakeUpstream::FakeUpstream() : process_(QUORVEX_FAKE_UPSTREAM, {"--listen", "127.0.0.1:0"}) {
  base_url_ = process_.read_line();
  const std::size_t colon = base_url_.rfind(':');
  if (!base_url_.starts_with("http://") || colon == std::string::npos) {
    throw std::runtime_error("fake upstream did not report its address");
  }
  port_ = std::stoi(base_url_.substr(colon + 1));
}

json FakeUpstream::last_request() const { return get_json(port_, "/__last_request"); }

json FakeUpstream::stats() const { return get_json(port_, "/__stats"); }

void FakeUpstream::reset() const {
  quorvex::testing::HttpClient("127.0.0.1", port_).post("/__reset", {}, "", "text/plain");
}

void FakeUpstream::set_scenario(const std::string& scenario) const {
  const auto answer =
      quorvex::testing::HttpClient("127.0.0.1", port_).post("/__scenario", {}, scenario, "text/plain");
  if (answer.status != 200)
    throw std::runtime_error("fake upstream refused " + scenario);
}

std::string FakeUpstream::reference_answer(const std::string& model) const {
  const json body = {{"model", model}, {"messages", {{{"role", "user"}, {"content", "?"}}}}};
  const auto answer = quorvex::testing::HttpClient("127.0.0.1", port_)
                          .post("/chat/completions", {}, body.dump(), "application/json");
  if (answer.status != 200) throw std::runtime_error("no reference answer");
  return json::parse(answer.body)["choices"][0]["message"]["content"].get<std::string>();
}

}  // namespace quorvex::test
