// quorvex-proxy-bench: runs the fake provider and the real quorvex-server, then
//  1. streams stamped chunks from the fake, once directly and once through
//     /api/proxy, and reports each chunk's delay (median, p99) and the difference,
//     first with nothing else open, then with `--latency-streams` slow streams
//     held open through the proxy;
//  2. holds more and more slow streams open through the proxy at once while
//     timing /api/auth/me, and reports the server's memory per open stream:
//     how many streams the server carries while /me keeps its p99 under 10 ms.
// The server runs with the product's AI limits (open requests per user, requests
// per minute): the held streams are spread over as many accounts as that takes.
// Any stream refused or cut off ends the benchmark with an error, since the
// figures would then describe fewer streams than they say.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <thread>

#include <sys/resource.h>

#include <nlohmann/json.hpp>
#include "held_streams.hpp"
#include "support/http_client.hpp"

#include "stream_client.hpp"
#include "support/child_process.hpp"
#include "support/fake_upstream.hpp"
#include "support/loopback.hpp"

namespace quorvex::bench {
namespace {

using nlohmann::json;
using testing::ChildProcess;
using testing::FakeUpstream;
using testing::loopback_port_in;
using testing::resident_kib;

struct Options {
  std::string server, fake;
  std::filesystem::path scratch;
  int rounds = 6;
  int chunks = 300;
  int chunk_interval_ms = 5;
  // A hard open-file limit of 20,000 a process caps it: two descriptors a
  // stream in the server (page and provider), its own dozen or so, and those
  // of provider connections being set up. 9,990 ran out; 9,950 fits.
  int max_streams = 9'950;
  int latency_streams = 1'000;
};

// The server's default for AI requests one user may have open at once; the
// benchmark leaves it as it is and opens this many streams per account.
constexpr int kStreamsPerAccount = 4;
// Registering hashes a password; the server does a few at once.
constexpr int kRegisteringThreads = 8;

// Stream counts to try, up to `max_streams`.
std::vector<int> stream_levels(int max_streams) {
  std::vector<int> levels;
  for (const int level : {0, 100, 1000, 2500, 5000, 7500, 10'000}) {
    // Strictly below, so that `max_streams` is not listed twice: 9,950 gives 0, 100, 1000, 2500,
    // 5000, 7500, 9950, and 500 gives 0, 100, 500.
    if (level < max_streams) levels.push_back(level);
  }
  levels.push_back(max_streams);
  return levels;
}

// Nearest-rank percentile of nanosecond values, in milliseconds; it sorts its own copy. With 200
// values, p = 0.99 gives ceil(198) - 1 = index 197, the 198th smallest. No values give NaN, which
// fails a test such as `p99 < 10`.
double percentile_ms(std::vector<std::int64_t> values, double p) {
  if (values.empty()) return NAN;
  std::sort(values.begin(), values.end());
  const auto index =
      static_cast<std::size_t>(std::ceil(p * static_cast<double>(values.size()))) - 1;
  return static_cast<double>(values[std::min(index, values.size() - 1)]) / 1e6;
}

// Throws only when there is no answer or the body is not JSON. An error status passes through, so
// callers must look at the returned fields.
json post_json(int port, const std::string& path, const json& body) {
  const auto answer =
      testing::HttpClient("127.0.0.1", port).post(path, {}, body.dump(), "application/json");
  if (answer.status == 0) throw std::runtime_error(path + " did not answer");
  return json::parse(answer.body);
}

// Registers a member account and returns its session token.
std::string member_token(int port, const std::string& email) {
  const json answer = post_json(port, "/api/auth/register",
                                {{"username", nullptr},
                                 {"email", email},
                                 {"password", "Busbar-bench-2024"},
                                 {"phone", nullptr},
                                 {"nickname", nullptr}});
  if (answer.value("success", false) != true || !answer.contains("user") ||
      answer["user"].value("is_member", false) != true) {
    throw std::runtime_error("cannot register a member: " + answer.dump());
  }
  return answer["user"]["token"].get<std::string>();
}

// `count` member accounts, registered a few at a time.
std::vector<std::string> member_tokens(int port, int count) {
  std::vector<std::string> tokens(static_cast<std::size_t>(count));
  std::atomic<int> next{0};
  std::string failure;
  std::mutex failure_mutex;
  std::vector<std::thread> threads;
  for (int t = 0; t < kRegisteringThreads; ++t) {
    threads.emplace_back([&] {
      for (int i; (i = next++) < count;) {
        try {
          tokens[static_cast<std::size_t>(i)] =
              member_token(port, "holder" + std::to_string(i) + "@example.com");
        } catch (const std::exception& error) {
          const std::lock_guard lock(failure_mutex);
          failure = error.what();
          next = count;
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  if (!failure.empty()) throw std::runtime_error(failure);
  return tokens;
}

std::string stream_request(const std::string& body, const std::string& token) {
  return "POST /api/proxy HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + token +
         "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\n\r\n" + body;
}

// The scenario rides inside the message text, where the direct stream names it in a request header
// instead.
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

struct ChunkDelays {
  int held_open = 0;
  std::size_t chunks = 0;
  double direct_p50 = 0, direct_p99 = 0, proxied_p50 = 0, proxied_p99 = 0;
};

ChunkDelays chunk_latency(const Options& options, int fake_port, int server_port,
                          const std::string& token, int held_open) {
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
    if (!d.ok || !p.ok) {
      throw std::runtime_error("a latency stream failed (direct " + std::to_string(d.status) +
                               ", proxied " + std::to_string(p.status) + ")");
    }
    if (round == 0) continue;
    direct.insert(direct.end(), d.delays_ns.begin(), d.delays_ns.end());
    proxied.insert(proxied.end(), p.delays_ns.begin(), p.delays_ns.end());
  }
  const std::size_t expected = static_cast<std::size_t>(options.rounds * options.chunks);
  if (direct.size() != expected || proxied.size() != expected) {
    throw std::runtime_error("latency streams carried " + std::to_string(direct.size()) + " and " +
                             std::to_string(proxied.size()) + " stamped chunks, not " +
                             std::to_string(expected));
  }
  return {held_open,
          direct.size(),
          percentile_ms(direct, 0.5),
          percentile_ms(direct, 0.99),
          percentile_ms(proxied, 0.5),
          percentile_ms(proxied, 0.99)};
}

void print_chunk_delays(const Options& options, const ChunkDelays& delays) {
  std::printf(
      "\nper-chunk delay, fake write → client read (%zu chunks each, one every %d ms,\n"
      "direct and proxied streams side by side, %d slow streams held open meanwhile):\n",
      delays.chunks, options.chunk_interval_ms, delays.held_open);
  std::printf("  direct to the fake provider: median %.3f ms, p99 %.3f ms\n", delays.direct_p50,
              delays.direct_p99);
  std::printf("  through /api/proxy:          median %.3f ms, p99 %.3f ms\n", delays.proxied_p50,
              delays.proxied_p99);
  std::printf("  added by the proxy:          median %.3f ms, p99 %.3f ms (ratio %.1fx, %.1fx)\n",
              delays.proxied_p50 - delays.direct_p50, delays.proxied_p99 - delays.direct_p99,
              delays.proxied_p50 / delays.direct_p50, delays.proxied_p99 / delays.direct_p99);
}

// One /api/auth/me on a fresh connection; its time in ms, or -1 when it failed.
double time_me(int port, const std::string& token) {
  testing::HttpClient client("127.0.0.1", port);
  // Bounds what a stalled server can cost a probe; an answer that does not come counts as a
  // failure.
  client.set_timeout(std::chrono::seconds(2));
  const std::int64_t start = now_ns();
  const auto answer = client.get("/api/auth/me", {{"Authorization", "Bearer " + token}});
  // A steady clock cannot give a negative duration, so -1 is never mistaken for a time.
  if (answer.status != 200) return -1;
  return static_cast<double>(now_ns() - start) / 1e6;
}

// Opens streams up to `level` and waits until each delivers; any that was
// refused or ended makes the figures meaningless, so that is an error.
void hold(HeldStreams& streams, int level) {
  streams.open(level - streams.open_count());
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (streams.delivering() < level && streams.ended() == 0 &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  if (streams.ended() == 0 && streams.delivering() == level) return;
  std::string why =
      std::to_string(streams.delivering()) + " of " + std::to_string(level) + " streams delivering";
  for (const auto& [reason, count] : streams.end_reasons()) {
    why += "; " + std::to_string(count) + " " + reason;
  }
  throw std::runtime_error("the streams are not all held open: " + why);
}

void held_streams(const Options& options, int server_port, pid_t server_pid, pid_t fake_pid,
                  int fake_port, const std::string& latency_token,
                  const std::vector<std::string>& holder_tokens) {
  std::printf(
      "slow streams held open through /api/proxy (one event every 2 s each, %d per account)\n"
      "while timing /api/auth/me (200 probes per level, each on a fresh connection); memory\n"
      "is the server's resident size growth divided by the streams open:\n",
      kStreamsPerAccount);
  std::printf("  %8s %11s %10s %10s %10s %14s %14s %10s\n", "streams", "delivering", "/me p50",
              "/me p99", "/me fails", "server KiB/str", "fake KiB/str", "p99 ratio");
  double reference_p99 = 1;
  // One event every 2 s for ten minutes: slow, like a model thinking, and
  // longer than the whole benchmark.
  const std::string body = proxy_body("slow:2000:300");
  const long server_base = resident_kib(server_pid), fake_base = resident_kib(fake_pid);
  HeldStreams streams(server_port, [&](int n) {
    return stream_request(body, holder_tokens.at(static_cast<std::size_t>(n / kStreamsPerAccount)));
  });
  std::vector<ChunkDelays> delays;
  std::vector<int> levels = stream_levels(options.max_streams);
  if (std::find(levels.begin(), levels.end(), options.latency_streams) == levels.end()) {
    levels.push_back(options.latency_streams);
    std::sort(levels.begin(), levels.end());
  }
  int held = 0;
  for (const int level : levels) {
    hold(streams, level);
    std::vector<std::int64_t> me_ns;
    int failures = 0;
    for (int probe = 0; probe < 200; ++probe) {
      const double ms = time_me(server_port, latency_token);
      if (ms < 0) {
        ++failures;
      } else {
        me_ns.push_back(static_cast<std::int64_t>(ms * 1e6));
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const int delivering = streams.delivering();
    const double p50 = percentile_ms(me_ns, 0.5), p99 = percentile_ms(me_ns, 0.99);
    const double per = std::max(1, level);
    const double server_per = static_cast<double>(resident_kib(server_pid) - server_base) / per;
    const double fake_per = static_cast<double>(resident_kib(fake_pid) - fake_base) / per;
    if (level == 0) reference_p99 = p99;
    std::printf("  %8d %11d %10.2f %10.2f %10d %14.1f %14.1f %9.1fx\n", level, delivering, p50, p99,
                failures, server_per, fake_per, p99 / reference_p99);
    std::fflush(stdout);
    if (failures == 0 && p99 < 10 && delivering == level) held = level;
    if (level == 0 || level == options.latency_streams) {
      delays.push_back(chunk_latency(options, fake_port, server_port, latency_token, level));
    }
  }
  hold(streams, options.max_streams);  // none dropped while the last level was timed
  std::printf("  largest level held with every stream delivering and /me p99 < 10 ms: %d streams\n",
              held);
  for (const ChunkDelays& each : delays) print_chunk_delays(options, each);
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
    else if (name == "--streams")
      options.max_streams = std::stoi(value);
    else if (name == "--latency-streams")
      options.latency_streams = std::stoi(value);
    else
      throw std::runtime_error("unknown option " + name);
  }
  if (options.server.empty() || options.fake.empty() || options.scratch.empty()) {
    throw std::runtime_error(
        "usage: quorvex-proxy-bench --server PATH --fake PATH --scratch DIR "
        "[--rounds N] [--chunks N] [--streams N] [--latency-streams N]");
  }
  options.latency_streams = std::min(options.latency_streams, options.max_streams);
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
    const int accounts = (options.max_streams + kStreamsPerAccount - 1) / kStreamsPerAccount + 1;
    // The product's AI limits stay as they are. A server meant to carry this
    // many streams is given the workers for them, and the benchmark's own
    // sign-ups all come from one address.
    std::ofstream(config) << json{
        {"worker_threads", options.max_streams * 4 / 3 + 64},
        {"registrations_per_hour",
         accounts + 10}}.dump();
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);

    const FakeUpstream fake(options.fake, {"--threads", "512"});
    const std::string fake_url = fake.base_url();
    ChildProcess server(options.server,
                        {"serve", "--data", (options.scratch / "data").string(), "--listen",
                         "127.0.0.1:0", "--config", config.string()},
                        {{"QUORVEX_DASHSCOPE_BASE_URL", fake_url + "/v1"},
                         {"QUORVEX_DASHSCOPE_API_KEY", "sk-bench"},
                         {"QUORVEX_TRIAL_MEMBERSHIP", "1"}});
    const std::string start_line = server.read_line(20'000);
    const int server_port = loopback_port_in(start_line);
    if (server_port == 0) throw std::runtime_error("no address in: " + start_line);
    const int fake_port = fake.port();
    std::vector<std::string> tokens = member_tokens(server_port, accounts);
    const std::string latency_token = tokens.back();
    tokens.pop_back();
    held_streams(options, server_port, server.pid(), fake.pid(), fake_port, latency_token, tokens);
  } catch (const std::exception& error) {
    std::cout << "quorvex-proxy-bench: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
