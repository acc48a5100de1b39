// The access-log line and the Prometheus registry, as building blocks.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "ops/access_log.hpp"
#include "ops/metrics.hpp"
#include "ops/server_metrics.hpp"
#include "support/server_process.hpp"

namespace quorvex::server::testing {
namespace {

using namespace std::chrono_literals;

// Tests the access log and the metrics by calling them directly, without a server process. entry()
// builds a fixed log entry in which only the target varies, so expected lines can be spelled out
// in full and one pattern fits what many threads write. The metrics tests mostly compare rendered
// pages, since the order, escaping and totals seen there are what a scraper reads. Registries are
// local to each test, so names and counts do not carry over.
AccessLogEntry entry(std::string target) {
  AccessLogEntry e;
  // Of these 1,766,280,225 seconds, 1,766,275,200 reach midnight on 2025-12-21, and the 5,025 left
  // over are 01:23:45. The last 123 ms become the fraction.
  e.time = std::chrono::system_clock::time_point{} + 1'766'280'225'123ms;
  e.client_address = "203.0.113.7";
  e.method = "POST";
  e.target = std::move(target);
  e.status = 200;
  e.bytes = 61;
  // 12,345 µs are 12.345 ms, which the line shows with one decimal as 12.3ms.
  e.duration = 12'345us;
  e.user_id = 7;
  return e;
}

TEST(AccessLog, OneLineWithWhatTheOperatorNeeds) {
  EXPECT_EQ(format_access_line(entry("/api/auth/login")),
            "2025-12-21T01:23:45.123Z 203.0.113.7 \"POST /api/auth/login\" 200 61 12.3ms user=7");
  AccessLogEntry anonymous = entry("/healthz");
  anonymous.user_id.reset();
  anonymous.client_address.clear();
  // The time stamp takes 24 characters and the space after it one, so 25 skips to the address. A
  // missing address and a missing user both show as "-", which keeps the number of fields the
  // same.
  EXPECT_EQ(format_access_line(anonymous).substr(25), "- \"POST /healthz\" 200 61 12.3ms user=-");
}

// The path ends at the first ? or #. Quotes, backslashes, spaces, line breaks and non-ASCII bytes
// become \xHH, byte by byte, so a path can neither close its quotes nor start a new line.
TEST(AccessLog, PathsLoseTheirQueryAndCannotForgeLines) {
  const struct {
    const char* target;
    const char* logged;
  } cases[] = {
      {"/api/auth/reset-password?token=0123456789abcdef", "/api/auth/reset-password"},
      {"/pages/a.html#frag", "/pages/a.html"},
      {"/x\"y\\z", "/x\\x22y\\x5Cz"},
      {"/a b\r\n127.0.0.1 \"GET /forged\" 200",
       "/a\\x20b\\x0D\\x0A127.0.0.1\\x20\\x22GET"
       "\\x20/forged\\x22\\x20200"},
      {"/\xE6\xBE\x84", "/\\xE6\\xBE\\x84"},
  };
  for (const auto& c : cases) EXPECT_EQ(loggable_path(c.target), c.logged) << c.target;
  const std::string long_path = "/" + std::string(5000, 'a');
  // Only an upper bound is tested: 5,001 bytes must shrink to 310 or fewer.
  EXPECT_LE(loggable_path(long_path).size(), 310u);
  // The entry holds the raw target, so this shows that the formatter itself drops the query.
  EXPECT_EQ(format_access_line(entry("/a?password=hunter2&key=sk-123")).find("hunter2"),
            std::string::npos);
}

TEST(AccessLog, AFileOnlyItsOwnerReadsAndLinesThatNeverInterleave) {
  TempDir dir;
  const auto file = dir.path() / "access.log";
  {
    // The inner scope ends the log's life, after the writers are joined, before the file is read.
    AccessLog log(file);
    std::vector<std::thread> writers;
    for (int t = 0; t < 8; ++t) {
      writers.emplace_back([&log, t] {
        for (int n = 0; n < 200; ++n) log.write(entry("/t" + std::to_string(t)));
      });
    }
    for (auto& writer : writers) writer.join();
  }
  // Only the group and other bits are masked in, so the test says nothing about the owner's own
  // rights.
  EXPECT_EQ(std::filesystem::status(file).permissions() &
                (std::filesystem::perms::group_all | std::filesystem::perms::others_all),
            std::filesystem::perms::none);
  std::ifstream in(file);
  // regex_match needs the whole line to fit, so a line mixed from two writers fails. The digit 0
  // to 7 is the writer's number.
  const std::regex shape(R"(\S+ 203\.0\.113\.7 "POST /t[0-7]" 200 61 12\.3ms user=7)");
  int lines = 0;
  for (std::string line; std::getline(in, line); ++lines) {
    EXPECT_TRUE(std::regex_match(line, shape)) << line;
  }
  // 8 writers × 200 lines; this catches lost lines, which the pattern alone would miss.
  EXPECT_EQ(lines, 1600);
}

TEST(Metrics, CountersAndGaugesInTheTextFormat) {
  MetricsRegistry registry;
  auto& requests =
      registry.counter("quorvex_http_requests_total", "Requests answered.", {"route", "status"});
  requests.with({"/api/auth/login", "200"}).add();
  // The same label values lead to the same counter, so 1 and 2 add up to the 3 rendered below.
  requests.with({"/api/auth/login", "200"}).add(2);
  requests.with({"/api/auth/login", "429"}).add();
  registry.gauge("quorvex_open_streams", "Streams open now.").with().add(3);
  registry.counter("quorvex_odd_total", "Label escaping.", {"value"}).with({"a\"b\\c\nd"}).add();
  // Metrics come out sorted by name, not in the order they were registered: odd_total was added
  // last but stands before open_streams. The gauge has no labels and so no braces.
  EXPECT_EQ(registry.render(),
            "# HELP quorvex_http_requests_total Requests answered.\n"
            "# TYPE quorvex_http_requests_total counter\n"
            "quorvex_http_requests_total{route=\"/api/auth/login\",status=\"200\"} 3\n"
            "quorvex_http_requests_total{route=\"/api/auth/login\",status=\"429\"} 1\n"
            "# HELP quorvex_odd_total Label escaping.\n"
            "# TYPE quorvex_odd_total counter\n"
            "quorvex_odd_total{value=\"a\\\"b\\\\c\\nd\"} 1\n"
            "# HELP quorvex_open_streams Streams open now.\n"
            "# TYPE quorvex_open_streams gauge\n"
            "quorvex_open_streams 3\n");
}

TEST(Metrics, HistogramBucketsAreCumulative) {
  MetricsRegistry registry;
  auto& latency =
      registry.histogram("quorvex_http_request_seconds", "Latency.", {"route"}, {0.01, 0.1, 1});
  // A bound includes its own value, so 0.005 and 0.01 both fall under le="0.01". Each later bucket
  // adds to the one before: 2, 3, 4, and 5 at +Inf, which takes in the 3.0 and equals the count.
  for (double seconds : {0.005, 0.01, 0.05, 0.5, 3.0}) latency.with({"/me"}).observe(seconds);
  EXPECT_EQ(registry.render(),
            "# HELP quorvex_http_request_seconds Latency.\n"
            "# TYPE quorvex_http_request_seconds histogram\n"
            "quorvex_http_request_seconds_bucket{route=\"/me\",le=\"0.01\"} 2\n"
            "quorvex_http_request_seconds_bucket{route=\"/me\",le=\"0.1\"} 3\n"
            "quorvex_http_request_seconds_bucket{route=\"/me\",le=\"1\"} 4\n"
            "quorvex_http_request_seconds_bucket{route=\"/me\",le=\"+Inf\"} 5\n"
            "quorvex_http_request_seconds_sum{route=\"/me\"} 3.565\n"
            "quorvex_http_request_seconds_count{route=\"/me\"} 5\n");
}

TEST(Metrics, MistakesAreRefusedAndParallelCountsAddUp) {
  MetricsRegistry registry;
  auto& refusals = registry.counter("quorvex_limit_refusals_total", "Refusals.", {"limit"});
  // A name can be registered once per registry; a second try throws even with other help text and
  // labels.
  EXPECT_THROW(registry.counter("quorvex_limit_refusals_total", "Again."), std::invalid_argument);
  EXPECT_THROW(registry.counter("bad-name", "x"), std::invalid_argument);
  // Histograms use le for their bucket bounds, and the registry refuses it as a label even on a
  // counter.
  EXPECT_THROW(registry.counter("quorvex_x_total", "x", {"le"}), std::invalid_argument);
  EXPECT_THROW(refusals.with({"a", "b"}), std::invalid_argument);
  // Bucket bounds must ascend; 1 before 0.5 does not.
  EXPECT_THROW(registry.histogram("quorvex_h", "x", {}, {1, 0.5}), std::invalid_argument);

  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      // with() is called anew each time, so the look-up runs in parallel as well as the addition.
      for (int n = 0; n < 10000; ++n) refusals.with({"login"}).add();
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(refusals.with({"login"}).value(), 80000u);
}

// Colons are allowed in metric names but not in label names, and a leading double underscore is
// refused for labels only.
TEST(Metrics, NamesFollowTheTextFormatsGrammar) {
  const struct {
    const char* name;
    bool metric;  // accepted as a metric name
    bool label;   // accepted as a label name
  } cases[] = {
      {"quorvex_requests_total", true, true},
      {"_private", true, true},
      {"a1", true, true},
      {"Z", true, true},
      {"job:rate:5m", true, false},
      {":leading", true, false},
      {"__reserved", true, false},
      {"1st", false, false},
      {"", false, false},
      {"bad-name", false, false},
      {"with space", false, false},
      {"caf\xc3\xa9", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh registry for each row, since quorvex_labelled would otherwise be refused as a
    // duplicate from the second accepted row on.
    MetricsRegistry registry;
    if (c.metric) {
      EXPECT_NO_THROW(registry.counter(c.name, "x"));
    } else {
      EXPECT_THROW(registry.counter(c.name, "x"), std::invalid_argument);
    }
    if (c.label) {
      EXPECT_NO_THROW(registry.counter("quorvex_labelled", "x", {c.name}));
    } else {
      EXPECT_THROW(registry.counter("quorvex_labelled", "x", {c.name}), std::invalid_argument);
    }
  }
}

TEST(ServerMetrics, OnlyTheServersOwnRefusalsCountAsLimits) {
  const struct {
    const char* route;
    int status;
    const char* limit;
  } cases[] = {
      {"/api/auth/login", 429, "login"},
      {"/api/auth/register", 429, "registration"},
      {"/api/auth/reset-password", 429, "password_reset"},
      {"/api/applicant/submit", 429, "forms"},
      {"/api/auth/login", 401, ""},
      // The AI routes count their own; a provider's 429 passed on is not ours.
      {"/api/proxy", 429, ""},
      {"/api/asr", 429, ""},
  };
  // Route and status decide together: a 429 on the login route counts as login, a 401 on the same
  // route as no limit.
  for (const auto& c : cases) {
    EXPECT_EQ(limit_behind(c.route, c.status), c.limit) << c.route << " " << c.status;
  }
  ServerMetrics metrics;
  metrics.request_done("/api/auth/login", 429, 0.002);
  // A request reported without a route is counted under the label "unmatched".
  metrics.request_done("", 404, 0.001);
  const std::string page = metrics.render();
  EXPECT_NE(page.find("quorvex_limit_refusals_total{limit=\"login\"} 1"), std::string::npos)
      << page;
  EXPECT_NE(page.find("quorvex_http_requests_total{route=\"unmatched\",status=\"404\"} 1"),
            std::string::npos)
      << page;
}

}  // namespace
}  // namespace quorvex::server::testing
