// The real quorvex-server program with its metrics listener and access log:
// the counters move as requests are made (chats, a streamed answer, a provider
// failure, a limit refusal), and the access log holds one line per request
// without tokens, passwords or message text.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "support/eventually.hpp"
#include "support/fake_upstream.hpp"
#include "support/http_answers.hpp"
#include "support/http_client.hpp"
#include "support/loopback.hpp"
#include "support/real_server.hpp"
#include "support/server_process.hpp"
#include "support/temp_dir.hpp"

namespace quorvex::test {
namespace {

using nlohmann::json;

#ifdef QUORVEX_SERVER_PROGRAM

// The tests from here on exist just in builds that define QUORVEX_SERVER_PROGRAM. The address,
// password and question are distinctive, so that a search of the log for the latter two can't
// match by chance.
const std::string kEmail = "metrics.member@example.com";
const std::string kPassword = "Switchgear-secret-77";
const std::string kQuestion = "变压器油温告警的处理步骤";

// The value of one series in a Prometheus text page; -1 when it is absent.
double series_value(const std::string& page, const std::string& series) {
  std::istringstream lines(page);
  for (std::string line; std::getline(lines, line);) {
    // The space after the name makes this a match on the whole series: a longer name with the same
    // beginning is passed over. A line "quorvex_open_streams 0" gives 0.
    if (line.rfind(series + " ", 0) == 0) return std::stod(line.substr(series.size() + 1));
  }
  return -1;
}

// All requests the page counts, whatever their route and status.
double requests_counted(const std::string& page) {
  std::istringstream lines(page);
  double total = 0;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("quorvex_http_requests_total{", 0) == 0)
      total += std::stod(line.substr(line.rfind(' ') + 1));
  }
  return total;
}

// Opens the file anew on each call, so it can be polled while the server writes. A file that
// doesn't exist yet gives no lines.
std::vector<std::string> lines_of(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class Operations : public ::testing::Test {
 protected:
  void SetUp() override {
    // Port 0 lets the system choose a free port for the metrics, so tests running side by side
    // don't collide.
    server_ = std::make_unique<quorvex::testing::ServerProcess>(real_server_launch(
        fake_, "sk-operations-dashscope",
        {{"QUORVEX_METRICS_LISTEN", "127.0.0.1:0"}, {"QUORVEX_ACCESS_LOG", log_file().string()}}));
    port_ = server_->port();
    // The chosen port is known just to the server, which prints it in its start line.
    metrics_port_ = quorvex::testing::loopback_port_in(server_->start_line(), "metrics on ");
    // A fatal failure in SetUp keeps the test body from running against port 0.
    ASSERT_NE(metrics_port_, 0) << server_->start_line();
  }

  // Stops the process while the fake provider and the log directory are still there.
  void TearDown() override { server_.reset(); }

  std::filesystem::path log_file() const { return logs_.path() / "access.log"; }

  std::string metrics() const {
    const auto answer = quorvex::testing::HttpClient("127.0.0.1", metrics_port_).get("/metrics");
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.headers.find("Content-Type")->second.rfind("text/plain; version=0.0.4", 0),
              0u);
    return answer.body;
  }

  std::string log_in() {
    const json registered = {{"email", kEmail}, {"password", kPassword}};
    EXPECT_EQ(post(port_, "/api/auth/register", registered.dump(), "").status, 200);
    const HttpAnswer answer = post(
        port_, "/api/auth/login", json{{"identifier", kEmail}, {"password", kPassword}}.dump(), "");
    EXPECT_EQ(answer.status, 200) << answer.body;
    return json::parse(answer.body)["user"]["token"].get<std::string>();
  }

  HttpAnswer chat(const std::string& token, const std::string& text, bool stream) {
    return post(port_, "/api/proxy", chat_body("alibaba", "qwen-turbo", text, stream).dump(),
                token);
  }

  FakeUpstream fake_;
  quorvex::testing::TempDir logs_;
  std::unique_ptr<quorvex::testing::ServerProcess> server_;
  int port_ = 0;
  int metrics_port_ = 0;
};

// Log rotation moves the file away and sends SIGHUP: the server opens the
// file by its name again and goes on serving.
TEST_F(Operations, SighupReopensTheAccessLogAndServingGoesOn) {
  const auto health = [this] {
    return quorvex::testing::HttpClient("127.0.0.1", port_).get("/healthz").status;
  };
  ASSERT_EQ(health(), 200);
  ASSERT_TRUE(quorvex::testing::eventually([&] { return lines_of(log_file()).size() == 1; }));
  const auto rotated = logs_.path() / "access.log.1";
  std::filesystem::rename(log_file(), rotated);

  kill(server_->pid(), SIGHUP);
  // The reopening happens beside the serving: asked until the new file fills.
  EXPECT_TRUE(quorvex::testing::eventually([&] {
    return health() == 200 && std::filesystem::exists(log_file()) && !lines_of(log_file()).empty();
  }));
  EXPECT_EQ(server_->wait_exit(std::chrono::milliseconds(0)), -1);  // still running
  EXPECT_EQ(health(), 200);
  for (const std::string& line : lines_of(log_file())) {
    EXPECT_NE(line.find("\"GET /healthz\" 200"), std::string::npos) << line;
  }
  EXPECT_GE(lines_of(rotated).size(), 1u);
}

TEST_F(Operations, TheCountersMoveAsRequestsAreMade) {
  const std::string before = metrics();
  EXPECT_EQ(series_value(before, "quorvex_open_streams"), 0);
  EXPECT_EQ(series_value(before, R"(quorvex_http_requests_total{route="/api/proxy",status="200"})"),
            -1);

  const std::string token = log_in();
  ASSERT_EQ(chat(token, kQuestion, true).status, 200);
  ASSERT_EQ(chat(token, kQuestion, false).status, 200);
  ASSERT_NE(chat(token, "[[scenario:http-500]] " + kQuestion, false).status, 200);
  const auto wrong =
      post(port_, "/api/auth/login",
           json{{"identifier", kEmail}, {"password", "not the password"}}.dump(), "");
  EXPECT_EQ(wrong.status, 401);

  // The counters move once each answer has gone out, a moment after the client has read it.
  std::string after;
  EXPECT_TRUE(quorvex::testing::eventually([&] {
    after = metrics();
    // register, two log-ins, three chats; and the stream has ended
    return requests_counted(after) == 6 && series_value(after, "quorvex_open_streams") == 0;
  })) << after;
  EXPECT_EQ(series_value(after, R"(quorvex_http_requests_total{route="/api/proxy",status="200"})"),
            2);
  EXPECT_EQ(
      series_value(after, R"(quorvex_http_requests_total{route="/api/auth/login",status="200"})"),
      1);
  EXPECT_EQ(
      series_value(after, R"(quorvex_http_requests_total{route="/api/auth/login",status="401"})"),
      1);
  EXPECT_EQ(series_value(after, R"(quorvex_http_request_seconds_count{route="/api/proxy"})"), 3);
  EXPECT_EQ(
      series_value(after, R"(quorvex_http_request_seconds_bucket{route="/api/proxy",le="+Inf"})"),
      3);
  EXPECT_EQ(series_value(after, R"(quorvex_upstream_errors_total{provider="dashscope"})"), 1);
  // Scrapes are not counted as traffic.
  EXPECT_EQ(after.find("route=\"/metrics\""), std::string::npos);
}

// A provider event the page could not use ("Part one. <not JSON> Part three.")
// ends the answer with an error the page shows, and is counted.
TEST_F(Operations, AnUnreadableProviderEventEndsTheStreamAndIsCounted) {
  const std::string token = log_in();
  const HttpAnswer answer = chat(token, "[[scenario:not-json]] " + kQuestion, true);
  EXPECT_NE(answer.body.find("upstream_invalid"), std::string::npos) << answer.body;
  EXPECT_EQ(answer.body.find("[DONE]"), std::string::npos) << answer.body;
  EXPECT_EQ(answer.body.find("第二部分"), std::string::npos) << answer.body;
  std::string after;
  EXPECT_TRUE(quorvex::testing::eventually([&] {
    after = metrics();
    return series_value(after,
                        R"(quorvex_upstream_unreadable_events_total{provider="dashscope"})") == 1;
  })) << after;
  EXPECT_EQ(series_value(after, R"(quorvex_upstream_errors_total{provider="dashscope"})"), 1);
}

TEST_F(Operations, OpenStreamsAreCountedWhileTheyRun) {
  const std::string token = log_in();
  bool seen_open = false;
  // Reads the scrape while the slow stream is still being answered.
  const HttpAnswer answer =
      post(port_, "/api/proxy",
           chat_body("alibaba", "qwen-turbo", "[[scenario:slow:50:20]] " + kQuestion, true).dump(),
           token, "application/json", [&](const std::string& so_far) {
             if (!seen_open && !so_far.empty()) {
               seen_open = series_value(metrics(), "quorvex_open_streams") == 1;
             }
             return true;
           });
  EXPECT_EQ(answer.status, 200);
  EXPECT_TRUE(seen_open);
  EXPECT_TRUE(quorvex::testing::eventually(
      [&] { return series_value(metrics(), "quorvex_open_streams") == 0; }));
}

TEST_F(Operations, TheAiBudgetRefusalIsCountedAsALimit) {
  const std::string token = log_in();
  int refused = 0;
  for (int i = 0; i < 45 && refused == 0; ++i) {
    if (chat(token, kQuestion, false).status == 429) ++refused;
  }
  ASSERT_EQ(refused, 1) << "the bucket of 40 never ran out";
  EXPECT_EQ(series_value(metrics(), R"(quorvex_limit_refusals_total{limit="ai_rate"})"), 1);
}

// Makes four requests: registration, log-in, one streamed chat and one password reset with a
// made-up token.
TEST_F(Operations, TheAccessLogHasOneLinePerRequestAndNoSecrets) {
  const std::string token = log_in();
  ASSERT_EQ(chat(token, kQuestion, true).status, 200);
  // The token travels in the query string, so the log line has to hold the path without its query.
  const auto reset = quorvex::testing::HttpClient("127.0.0.1", port_)
                         .get("/api/auth/reset-password?token=reset-token-in-the-query");
  EXPECT_EQ(reset.status, 400);

  // A line is written once its answer has gone out, a moment after the client has read it.
  std::vector<std::string> lines;
  EXPECT_TRUE(quorvex::testing::eventually([&] {
    lines = lines_of(log_file());
    // Waits for at least four, so a surplus line ends the wait too; the exact count is asserted
    // afterwards.
    return lines.size() >= 4;
  }));
  std::string log;
  for (const std::string& line : lines) log += line + "\n";
  ASSERT_EQ(lines.size(), 4u) << log;
  // The stream's line is written after its closing chunk, so on a slow
  // machine the next request's line may come first: match by request.
  const auto line_of = [&lines](const std::string& request) {
    const auto found = std::find_if(lines.begin(), lines.end(), [&](const std::string& line) {
      return line.find(request) != std::string::npos;
    });
    // No match gives an empty string, which fails the checks against "" below.
    return found == lines.end() ? std::string() : *found;
  };
  EXPECT_NE(line_of("\"POST /api/auth/register\" 200"), "") << log;
  EXPECT_NE(line_of("\"POST /api/auth/login\" 200"), "") << log;
  const std::string chat_line = line_of("\"POST /api/proxy\" 200");
  // This check is needed beside the next one: an empty line would also be free of "user=-".
  EXPECT_NE(chat_line.find(" user="), std::string::npos) << log;
  EXPECT_EQ(chat_line.find("user=-"), std::string::npos) << log;
  EXPECT_NE(line_of("\"GET /api/auth/reset-password\" 400"), "") << log;

  // The search covers the whole log, not just the chat line, because each secret belongs to a
  // different request: the password to the log-in, the question to the chat, the reset token to
  // the query.
  for (const std::string& secret :
       {token, kPassword, kQuestion, std::string("reset-token-in-the-query"),
        std::string("sk-operations-dashscope"), std::string("Bearer")}) {
    EXPECT_EQ(log.find(secret), std::string::npos) << secret << " in\n" << log;
  }
  // Keeps just the group and other bits of the mode; none may be set, so the log is for its owner
  // alone.
  EXPECT_EQ(std::filesystem::status(log_file()).permissions() &
                (std::filesystem::perms::group_all | std::filesystem::perms::others_all),
            std::filesystem::perms::none);
}

// Every route that learned whose request it was names the account; the rest
// and the refused ones say "user=-".
TEST_F(Operations, TheAccessLogNamesTheUserWhereverASessionWasChecked) {
  const std::string token = log_in();
  const auto bearer = quorvex::testing::Headers{{"Authorization", "Bearer " + token}};
  const auto client = quorvex::testing::HttpClient("127.0.0.1", port_);
  const std::string user_id = std::to_string(
      json::parse(client.get("/api/auth/me", bearer).body)["user"]["id"].get<long>());
  const struct {
    const char* request;
    bool named;
  } expected[] = {
      {"\"POST /api/auth/register\" 200", true}, {"\"POST /api/auth/login\" 200", true},
      {"\"GET /api/auth/me\" 200", true},        {"\"POST /api/auth/update-profile\" 200", true},
      {"\"POST /api/auth/logout\" 200", true},   {"\"GET /api/auth/me\" 401", false},
      {"\"GET /healthz\" 200", false},
  };
  EXPECT_EQ(client
                .post("/api/auth/update-profile", bearer, json{{"nickname", "值班员"}}.dump(),
                      "application/json")
                .status,
            200);
  EXPECT_EQ(client.post("/api/auth/logout", bearer, "", "application/json").status, 200);
  EXPECT_EQ(client.get("/api/auth/me", bearer).status, 401);
  EXPECT_EQ(client.get("/healthz").status, 200);

  std::vector<std::string> lines;
  EXPECT_TRUE(quorvex::testing::eventually([&] {
    lines = lines_of(log_file());
    return lines.size() >= std::size(expected);
  }));
  ASSERT_EQ(lines.size(), std::size(expected));
  // In any order: each line is written as its own answer ends.
  for (const auto& one : expected) {
    const auto line = std::find_if(lines.begin(), lines.end(), [&](const std::string& l) {
      return l.find(one.request) != std::string::npos;
    });
    ASSERT_NE(line, lines.end()) << one.request;
    const std::string user = one.named ? "user=" + user_id : "user=-";
    EXPECT_NE(line->find(user), std::string::npos) << user << " in " << *line;
  }
}

// With the server freshly started, both probes have to answer 200, and neither needs a token.
TEST_F(Operations, ReadinessAnswersWhileTheDatabaseDoes) {
  const auto client = quorvex::testing::HttpClient("127.0.0.1", port_);
  EXPECT_EQ(client.get("/readyz").status, 200);
  EXPECT_EQ(client.get("/healthz").status, 200);
}

#endif

}  // namespace
}  // namespace quorvex::test
