#include "stream_client.hpp"

#include <chrono>

#include <nlohmann/json.hpp>

namespace quorvex::bench {

std::int64_t now_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

StreamRun read_stream(int port, const std::string& path, const std::string& body,
                      const std::string& token, const std::string& scenario_header,
                      const std::atomic<bool>* stop) {
  StreamRun run;
  std::string buffer;
  httplib::Client client("127.0.0.1", port);
  client.set_read_timeout(30, 0);
  client.set_tcp_nodelay(true);
  httplib::Request request;
  request.method = "POST";
  request.path = path;
  request.body = body;
  request.set_header("Content-Type", "application/json");
  if (!token.empty()) request.set_header("Authorization", "Bearer " + token);
  if (!scenario_header.empty()) request.set_header("X-Fake-Scenario", scenario_header);
  request.content_receiver = [&](const char* data, std::size_t length, std::uint64_t,
                                 std::uint64_t) {
    const std::int64_t arrived = now_ns();
    buffer.append(data, length);
    for (std::size_t end; (end = buffer.find("\n\n")) != std::string::npos;
         buffer.erase(0, end + 2)) {
      ++run.chunks;
      const std::string_view event = std::string_view(buffer).substr(0, end);
      if (!event.starts_with("data: {")) continue;
      const auto chunk = nlohmann::json::parse(event.substr(6), nullptr, false);
      if (chunk.is_object() && chunk.contains("fake_sent_ns")) {
        run.delays_ns.push_back(arrived - chunk["fake_sent_ns"].get<std::int64_t>());
      }
    }
    return stop == nullptr || !stop->load();
  };
  httplib::Response response;
  httplib::Error error = httplib::Error::Success;
  const bool finished = client.send(request, response, error);
  run.status = response.status;
  run.ok = run.status == 200 && (finished || (stop != nullptr && stop->load()));
  return run;
}

}  // namespace quorvex::bench
