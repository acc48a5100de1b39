// The route table's own rules, as every listener's table is built: a path
// under other methods only is 405 with those methods, an unknown path 404, an
// exact path before any prefix (and hiding the prefixes under every method),
// HEAD answered by GET, and no second route for one method and path.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>

#include "http/http_server.hpp"
#include "http/router.hpp"
#include "support/raw_http.hpp"

namespace quorvex::server::testing {
namespace {

using quorvex::testing::raw_exchange;

// Answers with the route's own name, so a case can tell which route took it.
RouteHandler named(const std::string& name) {
  return answer_with([name](const Request&) {
    Response response;
    response.set_content(name, "text/plain");
    return response;
  });
}

Router table(bool with_catch_all) {
  Router router;
  router.get("/healthz", named("health"))
      .post("/api/login", named("login"))
      .get("/api/reset", named("reset form"))
      .post("/api/reset", named("reset"))
      .get_prefix("/assets/", named("assets"));
  if (with_catch_all) router.get_prefix("/", named("pages"));
  return router;
}

// The name of the route `match` found, or "405 <allowed>" / "404".
std::string outcome(const RouteMatch& match) {
  if (match.route != nullptr) {
    std::string name;
    Request request;
    match.route->handle(request, [&name](const Response& response) { name = response.body; });
    return name;
  }
  return match.allowed.empty() ? "404" : "405 " + match.allowed;
}

TEST(Router, MethodsPathsAndPrefixes) {
  const struct {
    bool with_catch_all;
    const char* method;
    const char* path;
    const char* expected;
  } cases[] = {
      {true, "GET", "/healthz", "health"},
      {true, "HEAD", "/healthz", "health"},
      {true, "POST", "/healthz", "405 GET, HEAD"},
      // An exact path hides the prefixes, under every method.
      {true, "GET", "/api/login", "405 POST"},
      {true, "GET", "/api/reset", "reset form"},
      {true, "POST", "/api/reset", "reset"},
      {true, "PUT", "/api/reset", "405 GET, HEAD, POST"},
      // Exact means exact: a longer path is not the same path.
      {true, "GET", "/healthz/", "pages"},
      {true, "GET", "/api/login2", "pages"},
      // Prefixes in the order the table was built.
      {true, "GET", "/assets/app.js", "assets"},
      {true, "HEAD", "/assets/", "assets"},
      {true, "GET", "/pages/app.html", "pages"},
      {true, "POST", "/pages/app.html", "405 GET, HEAD"},
      {true, "GET", "/", "pages"},
      // Without the catch-all, a path nothing has is unknown.
      {false, "GET", "/pages/app.html", "404"},
      {false, "POST", "/nowhere", "404"},
      {false, "GET", "/asset", "404"},
      {false, "DELETE", "/assets/app.js", "405 GET, HEAD"},
  };
  const Router with = table(true);
  const Router without = table(false);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.path +
                 (c.with_catch_all ? "" : " (no catch-all)"));
    EXPECT_EQ(outcome((c.with_catch_all ? with : without).find(c.method, c.path)), c.expected);
  }
}

TEST(Router, ASecondRouteForOneMethodAndPathIsRefused) {
  Router router;
  router.get("/api/me", named("me")).get_prefix("/api/me", named("under me"));
  EXPECT_THROW(router.get("/api/me", named("again")), std::logic_error);
  EXPECT_THROW(router.get_prefix("/api/me", named("again")), std::logic_error);
  // The same path under another method is another route.
  EXPECT_NO_THROW(router.post("/api/me", named("change me")));
  EXPECT_EQ(outcome(router.find("POST", "/api/me")), "change me");
}

TEST(Router, OptionsTravelWithTheRoute) {
  Router router;
  const auto refusal = [](int status) {
    Response response;
    response.status = status;
    return response;
  };
  router.post("/api/upload", named("upload"),
              {.max_body = 4096,
               .admit = [](Request&) { return std::optional<Response>(); },
               .refusal = refusal});
  const RouteMatch match = router.find("POST", "/api/upload");
  ASSERT_NE(match.route, nullptr);
  EXPECT_EQ(match.route->max_body, 4096u);
  EXPECT_EQ(match.route->pool, nullptr);  // the I/O thread answers
  EXPECT_TRUE(match.route->admit);
  ASSERT_TRUE(match.route->refusal);
  EXPECT_EQ(match.route->refusal(413).status, 413);
}

// The same rules as the transport answers them.
TEST(RouterOverHttp, WrongMethodIs405WithAllowAndUnknownIs404) {
  HttpServer http{TransportOptions{}};
  const int port = http.listen("127.0.0.1", 0);
  http.set_routes(0, table(false));
  std::thread loop([&http] { http.run(); });

  const auto wrong = raw_exchange(port, "PUT /api/reset HTTP/1.1\r\nHost: x\r\n\r\n");
  const auto unknown = raw_exchange(port, "GET /nowhere HTTP/1.1\r\nHost: x\r\n\r\n");
  const auto asset = raw_exchange(port, "GET /assets/a.css HTTP/1.1\r\nHost: x\r\n\r\n");
  http.stop();
  loop.join();

  ASSERT_TRUE(wrong && unknown && asset);
  EXPECT_EQ(wrong->status, 405);
  EXPECT_EQ(wrong->header("allow"), "GET, HEAD, POST, OPTIONS");
  EXPECT_EQ(unknown->status, 404);
  EXPECT_EQ(unknown->header("allow"), "");
  EXPECT_EQ(asset->status, 200);
  EXPECT_EQ(asset->body, "assets");
}

}  // namespace
}  // namespace quorvex::server::testing
