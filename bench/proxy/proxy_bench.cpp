// quorvex-proxy-bench: runs the fake provider and the real quorvex-server, then
//  1. streams stamped chunks from the fake, once directly and once through
//     /api/proxy, and reports each chunk's delay (median, p99) and the difference;
//  2. holds more and more concurrent streams through the proxy while timing
//     /api/auth/me, to find how many streams the server carries while /me
//     still answers promptly.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <regex>
#include <thread>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "stream_client.hpp"
#include "support/child_process.hpp"

namespace quorvex::bench {
namespace {

using nlohmann::json;
using test::ChildProcess;

struct Options {
  std::string server, fake;
  std::filesystem::path scratch;
  int rounds = 6;
  int chunks = 300;
  int chunk_interval_ms = 5;
  int workers = 64;
};

// Stream counts to try: spread up to the worker pool, then just around and past it.
std::vector<int> stream_levels(int workers) {
  std::vector<int> levels{8,           workers / 4, workers / 2, workers * 3 / 4,      workers - 2,
                          workers - 1, workers,     workers + 1, workers + workers / 4};
  std::sort(levels.begin(), levels.end());
  levels.erase(std::unique(levels.begin(), levels.end()), levels.end());
  std::erase_if(levels, [](int level) { return level < 1; });
  return levels;
}

double percentile_ms(std::vector<std::int64_t> values, double p) {
  if (values.empty()) return NAN;
  std::sort(values.begin(), values.end());
  const auto index =
      static_cast<std::size_t>(std::ceil(p * static_cast<double>(values.size()))) - 1;
  return static_cast<double>(values[std::min(index, values.size() - 1)]) / 1e6;
}

int port_of(const std::string& line) {
  std::smatch match;
  if (!std::regex_search(line, match, std::regex(R"(http://127\.0\.0\.1:(\d+))"))) {
    throw std::runtime_error("no address in: " + line);
  }
  return std::stoi(match[1]);
}

json post_json(int port, const std::string& path, const json& body) {
  httplib::Client client("127.0.0.1", port);
  const auto answer = client.Post(path.c_str(), body.dump(), "application/json");
  if (!answer) throw std::runtime_error(path + " did not answer");
  return json::parse(answer->body);
}

std::string member_token(int port) {
  const std::string email = "bench@example.com", password = "Busbar-bench-2024";
  post_json(port, "/api/auth/register",
            {{"username", nullptr},
             {"email", email},
             {"password", password},
             {"phone", nullptr},
             {"nickname", nullptr}});
  const json login =
      post_json(port, "/api/auth/login", {{"identifier", email}, {"password", password}});
  if (login.value("success", false) != true || login["user"].value("is_member", false) != true) {
    throw std::runtime_error("cannot log in a member: " + login.dump());
  }
  return login["user"]["token"].get<std::string>();
}

std::string proxy_body(const std::string& scenario) {
  return json{{"type", "alibaba"},
              {"model", "qwen-turbo"},
              {"stream", true},
              {"image", nullptr},
              {"web_search", false},
              {"messages", {{{"role", "user"}, {"content", "[[scenario:" + scenario + "]] 你好"}}}}}
      .dump();
}

std::string direct_body() {
  return json{{"model", "qwen-turbo"},
              {"stream", true},
              {"messages", {{{"role", "user"}, {"content", "你好"}}}}}
      .dump();
}

void chunk_latency(const Options& options, int fake_port, int server_port,
                   const std::string& token) {
  const std::string scenario =
      "bench:" + std::to_string(options.chunks) + ":" + std::to_string(options.chunk_interval_ms);
  std::vector<std::int64_t> direct, proxied;
  for (int round = 0; round <= options.rounds; ++round) {  // round 0 warms up
    // Both at once, so that whatever else the machine does hits both alike.
    StreamRun d, p;
    std::thread direct_reader(
        [&] { d = read_stream(fake_port, "/v1/chat/completions", direct_body(), "", scenario); });
    p = read_stream(server_port, "/api/proxy", proxy_body(scenario), token, "");
    direct_reader.join();
    if (!d.ok || !p.ok) throw std::runtime_error("a latency stream failed");
    if (round == 0) continue;
    direct.insert(direct.end(), d.delays_ns.begin(), d.delays_ns.end());
    proxied.insert(proxied.end(), p.delays_ns.begin(), p.delays_ns.end());
  }
  const double d50 = percentile_ms(direct, 0.5), d99 = percentile_ms(direct, 0.99);
  const double p50 = percentile_ms(proxied, 0.5), p99 = percentile_ms(proxied, 0.99);
  std::printf(
      "per-chunk delay, fake write → client read (%zu chunks each, one every %d ms,\n"
      "direct and proxied streams side by side):\n",
      direct.size(), options.chunk_interval_ms);
  std::printf("  direct to the fake provider: median %.3f ms, p99 %.3f ms\n", d50, d99);
  std::printf("  through /api/proxy:          median %.3f ms, p99 %.3f ms\n", p50, p99);
  std::printf("  added by the proxy:          median %.3f ms, p99 %.3f ms (ratio %.1fx, %.1fx)\n",
              p50 - d50, p99 - d99, p50 / d50, p99 / d99);
}

// One /api/auth/me on a fresh connection; its time in ms, or -1 when it failed.
double time_me(int port, const std::string& token) {
  httplib::Client client("127.0.0.1", port);
  client.set_connection_timeout(1, 0);
  client.set_read_timeout(1, 0);
  const std::int64_t start = now_ns();
  const auto answer = client.Get("/api/auth/me", {{"Authorization", "Bearer " + token}});
  if (!answer || answer->status != 200) return -1;
  return static_cast<double>(now_ns() - start) / 1e6;
}

void concurrent_streams(const Options& options, int server_port, const std::string& token) {
  std::printf(
      "\nconcurrent streams through /api/proxy (one chunk per 100 ms each) while timing "
      "/api/auth/me\n"
      "(server worker_threads %d; /me counts as responsive below 250 ms):\n",
      options.workers);
  std::printf("  %8s %11s %11s %11s %9s\n", "streams", "delivering", "/me median", "/me worst",
              "/me fails");
  const double baseline = time_me(server_port, token);
  int held = 0;
  for (const int level : stream_levels(options.workers)) {
    std::atomic<bool> stop{false};
    std::vector<StreamRun> runs(static_cast<std::size_t>(level));
    std::vector<std::thread> streams;
    for (int i = 0; i < level; ++i) {
      streams.emplace_back([&, i] {
        runs[static_cast<std::size_t>(i)] =
            read_stream(server_port, "/api/proxy", proxy_body("slow:100:150"), token, "", &stop);
      });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    std::vector<std::int64_t> me_ns;
    int failures = 0;
    for (int probe = 0; probe < 5; ++probe) {
      const double ms = time_me(server_port, token);
      if (ms < 0) {
        ++failures;
      } else {
        me_ns.push_back(static_cast<std::int64_t>(ms * 1e6));
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    stop = true;
    for (std::thread& stream : streams) stream.join();
    const auto delivering =
        std::count_if(runs.begin(), runs.end(), [](const StreamRun& r) { return r.chunks >= 10; });
    const double median = percentile_ms(me_ns, 0.5), worst = percentile_ms(me_ns, 1.0);
    std::printf("  %8d %11ld %11.2f %11.2f %9d\n", level, static_cast<long>(delivering), median,
                worst, failures);

    if (failures == 0 && worst < 250 && delivering == level) held = level;
    std::this_thread::sleep_for(
        std::chrono::milliseconds(1500));  // let cancelled streams wind down
  }
  std::printf("  idle /me: %.2f ms; largest level held with /me responsive: %d streams\n", baseline,
              held);
}

Options parse(int argc, char** argv) {
  Options options;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i], value = argv[i + 1];
    if (name == "--server")
      options.server = value;
    else if (name == "--fake")
      options.fake = value;
    else if (name == "--scratch")
      options.scratch = value;
    else if (name == "--rounds")
      options.rounds = std::stoi(value);
    else if (name == "--chunks")
      options.chunks = std::stoi(value);
    else if (name == "--workers")
      options.workers = std::stoi(value);
    else
      throw std::runtime_error("unknown option " + name);
  }
  if (options.server.empty() || options.fake.empty() || options.scratch.empty()) {
    throw std::runtime_error(
        "usage: quorvex-proxy-bench --server PATH --fake PATH --scratch DIR "
        "[--rounds N] [--chunks N] [--workers N]");
  }
  return options;
}

}  // namespace
}  // namespace quorvex::bench

int main(int argc, char** argv) {
  using namespace quorvex::bench;
  try {
    const Options options = parse(argc, argv);
    std::filesystem::remove_all(options.scratch);
    std::filesystem::create_directories(options.scratch);
    const auto config = options.scratch / "config.json";
    std::ofstream(config)
        << json{{"proxy_requests_per_minute", 1000000}, {"worker_threads", options.workers}}.dump();

    ChildProcess fake(options.fake, {"--listen", "127.0.0.1:0", "--threads", "512"});
    const std::string fake_url = fake.read_line();
    ChildProcess server(options.server,
                        {"serve", "--data", (options.scratch / "data").string(), "--listen",
                         "127.0.0.1:0", "--config", config.string()},
                        {{"QUORVEX_DASHSCOPE_BASE_URL", fake_url + "/v1"},
                         {"QUORVEX_DASHSCOPE_API_KEY", "sk-bench"},
                         {"QUORVEX_TRIAL_MEMBERSHIP", "1"}});
    const int server_port = port_of(server.read_line(20'000));
    const int fake_port = port_of(fake_url);
    const std::string token = member_token(server_port);

    chunk_latency(options, fake_port, server_port, token);
    concurrent_streams(options, server_port, token);
  } catch (const std::exception& error) {
    std::cout << "quorvex-proxy-bench: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
