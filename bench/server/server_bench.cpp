// Starts quorvex-server with a scratch data directory, registers one account
// and measures, with the same client and connection count, how many requests
// per second /api/auth/me answers against /healthz (which does no work), and
// how many log-ins (each an Argon2id check) go through. Given a PostgreSQL
// database (--postgres URL), it measures the same on one server on PostgreSQL
// and on two servers sharing it (the clients split between them). The ratios
// are the figures to watch; absolute numbers depend on the machine.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "support/http_client.hpp"
#include "support/server_process.hpp"

namespace {

using Clock = std::chrono::steady_clock;
namespace beast = boost::beast;
namespace http = beast::http;
using Headers = std::vector<std::pair<std::string, std::string>>;

// One kept-alive connection asking again and again, as a busy page would.
class KeptAliveClient {
 public:
  explicit KeptAliveClient(int port) : stream_(io_) {
    stream_.connect(boost::asio::ip::tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"),
                                                   static_cast<unsigned short>(port)));
    stream_.socket().set_option(boost::asio::ip::tcp::no_delay(true));
  }
  // A GET, or a JSON POST when `body` is not empty. The status, or 0 when the
  // exchange failed.
  int send(const std::string& path, const Headers& headers, const std::string& body = "") {
    http::request<http::string_body> request{body.empty() ? http::verb::get : http::verb::post,
                                             path, 11};
    request.set(http::field::host, "127.0.0.1");
    for (const auto& [name, value] : headers) request.set(name, value);
    if (!body.empty()) {
      request.set(http::field::content_type, "application/json");
      request.body() = body;
      request.prepare_payload();
    }
    beast::error_code error;
    http::write(stream_, request, error);
    if (error) return 0;
    http::response<http::string_body> response;
    http::read(stream_, buffer_, response, error);
    return error ? 0 : static_cast<int>(response.result_int());
  }

 private:
  boost::asio::io_context io_;
  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
};

std::string post_json(int port, const std::string& path, const std::string& body) {
  const auto answer =
      quorvex::testing::HttpClient("127.0.0.1", port).post(path, {}, body, "application/json");
  if (answer.status != 200) throw std::runtime_error(path + " failed: " + answer.body);
  return answer.body;
}

struct Options {
  std::string server;
  std::filesystem::path scratch;
  int connections = 8;
  double seconds = 3;
  int rounds = 3;
  std::string postgres;  // empty: SQLite only
};

Options parse(int argc, char** argv) {
  Options options;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i];
    const std::string value = argv[i + 1];
    if (name == "--server")
      options.server = value;
    else if (name == "--scratch")
      options.scratch = value;
    else if (name == "--connections")
      options.connections = std::stoi(value);
    else if (name == "--seconds")
      options.seconds = std::stod(value);
    else if (name == "--rounds")
      options.rounds = std::stoi(value);
    else if (name == "--postgres")
      options.postgres = value;
    else
      throw std::runtime_error("unknown option " + name);
  }
  if (options.server.empty() || options.scratch.empty()) {
    throw std::runtime_error(
        "usage: quorvex-server-bench --server PATH --scratch DIR [--connections N] "
        "[--seconds S] [--rounds R] [--postgres URL]");
  }
  return options;
}

// The server under test, on a free port, over its built-in pages, on SQLite
// or on the PostgreSQL database at `database_url`; stopped with SIGTERM at the end.
std::unique_ptr<quorvex::testing::ServerProcess> start_server(
    const std::string& program, const std::filesystem::path& data,
    const std::string& database_url = "") {
  quorvex::testing::ServerLaunch launch;
  launch.program = program;
  launch.data = data;
  launch.pages.clear();
  launch.test_backend = false;
  if (!database_url.empty()) launch.environment["QUORVEX_DATABASE_URL"] = database_url;
  return std::make_unique<quorvex::testing::ServerProcess>(launch);
}

struct Result {
  double requests_per_second = 0;
  double p50_us = 0, p99_us = 0;
  long failures = 0;
};

// `connections` keep-alive clients asking for `path` as fast as answers come
// (POSTing `body` when one is given), spread over the servers on `ports`.
Result measure(const std::vector<int>& ports, const std::string& path, const Headers& headers,
               const Options& options, const std::string& body = "") {
  std::atomic<bool> stop{false};
  std::atomic<long> failures{0};
  std::vector<std::vector<double>> latencies(static_cast<std::size_t>(options.connections));
  std::vector<std::thread> clients;
  for (int i = 0; i < options.connections; ++i) {
    clients.emplace_back([&, i] {
      const int port = ports[static_cast<std::size_t>(i) % ports.size()];
      auto client = std::make_unique<KeptAliveClient>(port);
      auto& mine = latencies[static_cast<std::size_t>(i)];
      while (!stop) {
        const auto start = Clock::now();
        const int status = client->send(path, headers, body);
        const auto took = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
        if (status != 200) {
          ++failures;
          client = std::make_unique<KeptAliveClient>(port);
          continue;
        }
        mine.push_back(took);
      }
    });
  }
  const auto started = Clock::now();
  std::this_thread::sleep_for(std::chrono::duration<double>(options.seconds));
  stop = true;
  for (auto& client : clients) client.join();
  const double elapsed = std::chrono::duration<double>(Clock::now() - started).count();

  std::vector<double> all;
  for (const auto& mine : latencies) all.insert(all.end(), mine.begin(), mine.end());
  std::sort(all.begin(), all.end());
  Result result;
  result.failures = failures;
  if (all.empty()) return result;
  result.requests_per_second = static_cast<double>(all.size()) / elapsed;
  result.p50_us = all[all.size() / 2];
  result.p99_us = all[std::min(all.size() - 1, all.size() * 99 / 100)];
  return result;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

std::string register_account(int port) {
  const std::string registered =
      post_json(port, "/api/auth/register",
                R"({"email": "bench@example.com", "password": "benchmark account 1"})");
  return nlohmann::json::parse(registered)["user"]["token"];
}

const char* const kLogin =
    R"({"identifier": "bench@example.com", "password": "benchmark account 1"})";

struct Figures {
  double me = 0;     // median /api/auth/me req/s
  double login = 0;  // median log-ins per second
  double ratio = 0;  // median /me : /healthz
};

// Rounds of /healthz, /api/auth/me and log-ins against the servers on `ports`.
Figures run_rounds(const std::string& label, const std::vector<int>& ports,
                   const std::string& token, const Options& options) {
  const Headers auth{{"Authorization", "Bearer " + token}};
  // Warm up (threads, connections, the database's caches); not counted.
  Options warm_up = options;
  warm_up.seconds = 1;
  measure(ports, "/healthz", {}, warm_up);
  measure(ports, "/api/auth/me", auth, warm_up);

  std::vector<double> ratios, mes, logins;
  for (int round = 1; round <= options.rounds; ++round) {
    // Alternate the order so that warming up favours neither.
    Result health, me;
    if (round % 2) {
      health = measure(ports, "/healthz", {}, options);
      me = measure(ports, "/api/auth/me", auth, options);
    } else {
      me = measure(ports, "/api/auth/me", auth, options);
      health = measure(ports, "/healthz", {}, options);
    }
    const Result login = measure(ports, "/api/auth/login", {}, options, kLogin);
    if (health.requests_per_second <= 0 || me.failures > 0 || health.failures > 0 ||
        login.failures > 0) {
      throw std::runtime_error("failed requests during the measurement");
    }
    ratios.push_back(me.requests_per_second / health.requests_per_second);
    mes.push_back(me.requests_per_second);
    logins.push_back(login.requests_per_second);
    std::printf(
        "%-22s round %d: /healthz %7.0f req/s   /api/auth/me %7.0f req/s (p50 %5.0f us, p99 %6.0f "
        "us)   log-in %6.1f/s (p50 %5.1f ms)   /me : /healthz %.2f\n",
        label.c_str(), round, health.requests_per_second, me.requests_per_second, me.p50_us,
        me.p99_us, login.requests_per_second, login.p50_us / 1000, ratios.back());
  }
  return {median(mes), median(logins), median(ratios)};
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const Options options = parse(argc, argv);
    std::filesystem::create_directories(options.scratch);
    std::printf("quorvex-server benchmark: %d connections, %.1f s per measurement, %d rounds\n",
                options.connections, options.seconds, options.rounds);

    Figures sqlite;
    {
      const auto server = start_server(options.server, options.scratch / "sqlite");
      sqlite = run_rounds("SQLite, one server", {server->port()}, register_account(server->port()),
                          options);
    }
    std::printf("SQLite: median /me : /healthz = %.2f, /me %.0f req/s, log-in %.1f/s\n",
                sqlite.ratio, sqlite.me, sqlite.login);
    if (options.postgres.empty()) return 0;

    Figures one, two;
    {
      const auto a = start_server(options.server, options.scratch / "pg-a", options.postgres);
      const std::string token = register_account(a->port());
      one = run_rounds("PostgreSQL, one server", {a->port()}, token, options);
      const auto b = start_server(options.server, options.scratch / "pg-b", options.postgres);
      two = run_rounds("PostgreSQL, two servers", {a->port(), b->port()}, token, options);
    }
    std::printf("PostgreSQL : SQLite, one server: /me %.2f, log-in %.2f\n", one.me / sqlite.me,
                one.login / sqlite.login);
    std::printf("PostgreSQL, two servers : one: /me %.2f, log-in %.2f\n", two.me / one.me,
                two.login / one.login);
    return 0;
  } catch (const std::exception& error) {
    std::cerr << "quorvex-server-bench: " << error.what() << "\n";
    return 1;
  }
}
