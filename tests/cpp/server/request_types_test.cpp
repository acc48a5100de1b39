// What a request must be to be read at all: JSON routes take application/json
// only (so no other site's page can send them a "simple" cross-origin request),
// form routes multipart/form-data, and no JSON object repeats a key.
#include <gtest/gtest.h>

#include "support/api_client.hpp"
#include "support/server_process.hpp"
#include "support/shared_server.hpp"

namespace quorvex::server::testing {
namespace {

// Sends malformed requests to a running server and checks both the answer and what reached the
// database. The tests use server_ from the shared fixture: its port for an ApiClient, its database
// for row counts. Each refusal is checked by status, and rows() then confirms for the content-type
// cases that nothing was stored.
class RequestTypes : public SharedServerTest<RequestTypes> {
 protected:
  static std::size_t rows(const std::string& table) {
    return std::stoul(query_column(server_->database(), "SELECT count(*) FROM " + table).at(0));
  }
};

TEST_F(RequestTypes, JsonRoutesRefuseOtherContentTypes) {
  ApiClient api(server_->port());
  const std::string registration =
      R"({"email":"plain@example.com","password":"plain text pass 1"})";
  const struct {
    const char* path;
    std::string body;
  } routes[] = {{"/api/auth/register", registration},
                {"/api/auth/login", R"({"identifier":"plain@example.com","password":"x"})"},
                {"/api/auth/forgot-password", R"({"email":"plain@example.com"})"},
                {"/api/open-day/submit", R"({"name":"李雷"})"}};
  for (const auto& route : routes) {
    for (const char* type :
         {"text/plain", "application/x-www-form-urlencoded", "multipart/form-data; boundary=x"}) {
      SCOPED_TRACE(std::string(route.path) + " as " + type);
      // The bodies are well-formed JSON, and the registration is accepted further down when sent
      // as JSON, so for it only the content type can cause the 415.
      const Answer answer = api.post(route.path, route.body, {}, type);
      EXPECT_EQ(answer.status, 415) << answer.body;
      EXPECT_EQ(answer.json()["success"], false);
    }
  }
  // Counted before the valid registration below, which adds a user of its own.
  EXPECT_EQ(rows("users"), 0u);
  // The same registration as JSON goes through.
  EXPECT_EQ(api.post("/api/auth/register", registration).status, 200);
}

TEST_F(RequestTypes, FormRoutesRefuseJson) {
  ApiClient api(server_->port());
  // No type is passed, so the client's default applies, which is JSON.
  const Answer answer = api.post("/api/applicant/submit", R"({"name":"李雷"})");
  EXPECT_EQ(answer.status, 415);
  EXPECT_EQ(answer.json()["success"], false);
  EXPECT_EQ(rows("submissions"), 0u);
}

TEST_F(RequestTypes, RepeatedKeysAreRefusedAtEveryDepth) {
  ApiClient api(server_->port());
  for (const std::string& body :
       {std::string(
            R"({"email":"a@example.com","email":"b@example.com","password":"twice pass 1"})"),
        std::string(R"({"identifier":"a@example.com","password":"x","password":"y"})")}) {
    SCOPED_TRACE(body);
    // The field name picks the route: the repeated email goes to register, the repeated password
    // to login.
    const Answer answer = api.post(
        body.find("identifier") != std::string::npos ? "/api/auth/login" : "/api/auth/register",
        body);
    EXPECT_EQ(answer.status, 400) << answer.body;
    EXPECT_NE(answer.json()["error"].get<std::string>().find("重复"), std::string::npos)
        << answer.body;
  }
  // Here name and extra are unique; only the inner object repeats a key, so a check of the top
  // level alone would miss it.
  const Answer nested =
      api.post("/api/open-day/submit", R"({"name":"李雷","extra":{"a":1,"a":2}})");
  EXPECT_EQ(nested.status, 400) << nested.body;
}

}  // namespace
}  // namespace quorvex::server::testing
