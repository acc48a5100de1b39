/*
 * Posts a chat request and times the events of the answer while it is still arriving. The HTTP
 * client calls back with the body so far; the callback cuts off the events completed since the
 * last call and can end the reading early.
 */
#include "stream_client.hpp"

#include <chrono>

#include <nlohmann/json.hpp>

#include "support/http_client.hpp"

namespace quorvex::bench {

// A monotonic clock with an arbitrary zero: only differences mean anything, and a stamp must come
// from the same clock.
std::int64_t now_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

StreamRun read_stream(int port, const std::string& path, const std::string& body,
                      const std::string& token, const std::string& scenario_header,
                      const std::atomic<bool>* stop) {
  StreamRun run;
  testing::HttpClient client("127.0.0.1", port);
  client.set_timeout(std::chrono::seconds(30));
  testing::ClientRequest request;
  request.method = "POST";
  request.path = path;
  request.body = body;
  request.content_type = "application/json";
  if (!token.empty()) request.headers.emplace("Authorization", "Bearer " + token);
  if (!scenario_header.empty()) request.headers.emplace("X-Fake-Scenario", scenario_header);
  std::size_t seen = 0;  // of the body so far, the part already split into events
  request.keep_reading = [&](const std::string& so_far) {
    // Taken once, before parsing, so that parsing is not counted as delay; events arriving
    // together share this time.
    const std::int64_t arrived = now_ns();
    // An unfinished event waits for the next call. With "data: {a}" and a blank line, `end` is 9
    // and `seen` becomes 11.
    for (std::size_t end; (end = so_far.find("\n\n", seen)) != std::string::npos; seen = end + 2) {
      ++run.chunks;
      const std::string_view event = std::string_view(so_far).substr(seen, end - seen);
      // Events without a JSON object, such as a closing [DONE], count as chunks but give no delay.
      if (!event.starts_with("data: {")) continue;
      // With exceptions off, bad JSON yields a discarded value, which is_object() rejects.
      const auto chunk = nlohmann::json::parse(event.substr(6), nullptr, false);
      if (chunk.is_object() && chunk.contains("fake_sent_ns")) {
        run.delays_ns.push_back(arrived - chunk["fake_sent_ns"].get<std::int64_t>());
      }
    }
    return stop == nullptr || !stop->load();
  };
  const testing::ClientAnswer answer = client.send(request);
  run.status = answer.status;
  // An answer cut short through `stop` is incomplete but still a success.
  run.ok = run.status == 200 && (answer.complete || (stop != nullptr && stop->load()));
  return run;
}

}  // namespace quorvex::bench
