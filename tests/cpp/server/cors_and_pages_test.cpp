// Cross-origin access for the page origins only, and the website served from
// the page set.
#include <gtest/gtest.h>

#include <fstream>

#include "support/api_client.hpp"
#include "support/server_process.hpp"
#include "support/shared_server.hpp"

namespace quorvex::server::testing {
namespace {

class CorsAndPages : public SharedServerTest<CorsAndPages> {
 protected:
  ApiClient api{server_->port()};
};

Headers preflight_from(const std::string& origin) {
  return {{"Origin", origin},
          {"Access-Control-Request-Method", "POST"},
          {"Access-Control-Request-Headers", "content-type,authorization"}};
}

TEST_F(CorsAndPages, PreflightAllowsThePageOriginsWithBothHeaders) {
  for (const std::string& origin : {std::string("quorvex://localhost"), server_->origin()}) {
    SCOPED_TRACE(origin);
    const Answer answer = api.options("/api/auth/login", preflight_from(origin));
    EXPECT_EQ(answer.status, 204);
    EXPECT_EQ(answer.header("Access-Control-Allow-Origin"), origin);
    const std::string allowed = answer.header("Access-Control-Allow-Headers");
    EXPECT_NE(allowed.find("Content-Type"), std::string::npos);
    EXPECT_NE(allowed.find("Authorization"), std::string::npos);
    EXPECT_NE(answer.header("Access-Control-Allow-Methods").find("POST"), std::string::npos);
  }
}

TEST_F(CorsAndPages, OtherOriginsGetNoAllowHeader) {
  for (const char* origin :
       {"https://evil.example", "quorvex://localhost.evil", "null", "http://127.0.0.1:8002",
        // The development origins are trusted only by a server started with --dev.
        "http://127.0.0.1:8001", "http://localhost:5001"}) {
    SCOPED_TRACE(origin);
    const Answer preflight = api.options("/api/auth/login", preflight_from(origin));
    EXPECT_NE(preflight.status, 204);
    EXPECT_EQ(preflight.header("Access-Control-Allow-Origin"), "");
    const Answer request = api.get("/api/auth/me", {{"Origin", origin}});
    EXPECT_EQ(request.header("Access-Control-Allow-Origin"), "");
  }
}

TEST_F(CorsAndPages, AnswersCarryTheAllowHeaderForThePageOrigin) {
  const Answer failed = api.get("/api/auth/me", {{"Origin", "quorvex://localhost"}});
  EXPECT_EQ(failed.status, 401);
  EXPECT_EQ(failed.header("Access-Control-Allow-Origin"), "quorvex://localhost");
  const Answer form = api.post_json("/api/open-day/submit", {{"schoolName", ""}},
                                    {{"Origin", "quorvex://localhost"}});
  EXPECT_EQ(form.header("Access-Control-Allow-Origin"), "quorvex://localhost");
}

TEST_F(CorsAndPages, PagesComeFromThePageSet) {
  const struct {
    const char* path;
    int status;
    const char* contains;
    const char* type;
  } cases[] = {
      {"/pages/app.html", 200, "fixture launcher", "text/html"},
      {"/pages/app.html?v=20260718", 200, "fixture launcher", "text/html"},
      {"/pages/app", 200, "fixture launcher", "text/html"},
      {"/", 200, "fixture home", "text/html"},
      {"/pages/../../etc/passwd", 200, "fixture home",
       "text/html"},  // unknown keys fall back to the home page
  };
  for (const auto& page : cases) {
    SCOPED_TRACE(page.path);
    const Answer answer = api.get(page.path);
    EXPECT_EQ(answer.status, page.status);
    EXPECT_NE(answer.body.find(page.contains), std::string::npos) << answer.body;
    EXPECT_EQ(answer.header("Content-Type").rfind(page.type, 0), 0u)
        << answer.header("Content-Type");
  }
  const Answer health = api.get("/healthz");
  EXPECT_EQ(health.status, 200);
}

TEST(PageFolder, MissingPagesAndEscapedNames) {
  TempDir pages;
  std::filesystem::create_directories(pages.path() / "pages");
  { std::ofstream(pages.path() / "pages" / "only.html") << "<p>only</p>"; }
  { std::ofstream(pages.path() / "pages" / "100%41.txt") << "literal percent"; }
  { std::ofstream(pages.path() / "pages" / "澄岳 手册.txt") << "chinese name"; }
  ServerProcess server({}, {"--pages", pages.path().string()});
  ApiClient api(server.port());
  const Answer missing = api.get("/pages/none.html");
  EXPECT_EQ(missing.status, 404);
  // The answer names nothing of the path: that is the caller's text.
  EXPECT_EQ(missing.body, "页面不存在");
  EXPECT_EQ(api.get("/pages/only.html").body, "<p>only</p>");
  // Percent-escapes are decoded exactly once.
  EXPECT_EQ(api.get("/pages/100%2541.txt").body, "literal percent");
  EXPECT_EQ(api.get("/pages/100%41.txt").status, 404);
  EXPECT_EQ(api.get("/pages/%E6%BE%84%E5%B2%B3%20%E6%89%8B%E5%86%8C.txt").body, "chinese name");
}

}  // namespace
}  // namespace quorvex::server::testing
