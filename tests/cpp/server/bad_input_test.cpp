// Requests the account service must refuse with a clear error and without
// storing anything, and outside text that must be stored exactly as sent.
#include <gtest/gtest.h>

#include "support/api_client.hpp"
#include "support/server_process.hpp"
#include "support/shared_server.hpp"

namespace quorvex::server::testing {
namespace {

using nlohmann::json;

// Sends bad or odd input to the account service over HTTP and checks both the answer and what is
// stored afterwards. The tests share one server and its database, so the registered users have an
// e-mail address of their own in each test, and the number of users is compared with an earlier
// count instead of a fixed number. Refusals are checked by status and by a JSON body with success
// set to false. Stored values are read back through /api/auth/me or directly from the database.
class BadInput : public SharedServerTest<BadInput> {
 protected:
  // Reads the table directly instead of asking the API, so a row stored in spite of an error
  // answer is noticed. The column comes back as text, hence the conversion.
  static std::size_t user_count() {
    return std::stoul(query_column(server_->database(), "SELECT count(*) FROM users").at(0));
  }
  // GoogleTest builds a new fixture object for each test, so server_ must already be running when
  // this member is initialised.
  ApiClient api{server_->port()};
};

// The body is raw text and not a json value, because some cases must send text that is no valid
// JSON or no object.
struct RefusedRegistration {
  const char* what;
  std::string body;
  int status;
  const char* error;  // the exact text, or empty: any non-empty text
};

TEST_F(BadInput, RegistrationsThatStoreNothing) {
  const std::size_t users_before = user_count();
  // This nickname alone takes the last body over the size limit, so that case expects 413 where
  // the others expect 400.
  const std::string huge_name(20000, 'x');
  // In the "header in e-mail" case the doubled backslashes send the JSON escapes \r\n, which
  // become a real line break only once the server has parsed the body. The short password has
  // seven characters and the bad phone ten digits, each one below what is asked for.
  const RefusedRegistration cases[] = {
      {"malformed JSON", R"({"email": "a@example.com", "password": )", 400,
       "请求格式错误：不是有效的 JSON"},
      {"not an object", R"(["a@example.com", "long enough"])", 400,
       "请求格式错误：需要一个 JSON 对象"},
      {"wrong type", R"({"email": "a@example.com", "password": 12345678901})", 400,
       "字段 password 必须是字符串"},
      {"wrong type email", R"({"email": ["a@example.com"], "password": "long enough 1"})", 400,
       "字段 email 必须是字符串"},
      {"unknown field",
       R"({"email": "a@example.com", "password": "long enough 1", "is_member": true})", 400,
       "请求包含未知字段：is_member"},
      {"no e-mail", R"({"password": "long enough 1"})", 400, "请输入邮箱"},
      {"bad e-mail", R"({"email": "not-an-address", "password": "long enough 1"})", 400,
       "邮箱格式不正确"},
      {"header in e-mail",
       "{\"email\": \"a@example.com\\r\\nBcc: x@example.com\", \"password\": \"long enough 1\"}",
       400, "邮箱格式不正确"},
      {"short password", R"({"email": "a@example.com", "password": "1234567"})", 400,
       "密码至少需要 8 个字符"},
      {"common password", R"({"email": "a@example.com", "password": "Password123"})", 400, ""},
      {"password is the e-mail", R"({"email": "a@example.com", "password": "A@example.com"})", 400,
       ""},
      {"bad phone",
       R"({"email": "a@example.com", "password": "long enough 1", "phone": "1391234567"})", 400,
       "请输入正确的 11 位手机号"},
      {"@ in user name",
       R"({"username": "a@b", "email": "a@example.com", "password": "long enough 1"})", 400, ""},
      {"oversized body",
       R"({"email": "a@example.com", "password": "long enough 1", "nickname": ")" + huge_name +
           "\"}",
       413, "请求内容过大"},
  };
  for (const RefusedRegistration& refused : cases) {
    SCOPED_TRACE(refused.what);
    const Answer answer = api.post("/api/auth/register", refused.body);
    EXPECT_EQ(answer.status, refused.status) << answer.body;
    const json body = answer.json();
    // This has to be an ASSERT: indexing a const json value that is not an object throws, which
    // would end the test before the remaining cases run.
    ASSERT_TRUE(body.is_object()) << answer.body;
    EXPECT_EQ(body["success"], false);
    ASSERT_TRUE(body["error"].is_string());
    // Looks at the first character: an empty text starts with the terminating zero, which selects
    // the looser check.
    if (*refused.error) {
      EXPECT_EQ(body["error"], refused.error);
    } else {
      EXPECT_FALSE(body["error"].get<std::string>().empty());
    }
  }
  EXPECT_EQ(user_count(), users_before);
}

TEST_F(BadInput, SqlMetacharactersAreStoredVerbatimAndHarmless) {
  const std::string nickname = "x'); DROP TABLE users; --";
  const std::string username = "o'brien\";--";
  const std::string token = api.register_user({{"username", username},
                                               {"email", "quote'test@example.com"},
                                               {"password", "' OR '1'='1' --"},
                                               {"nickname", nickname}});
  const json user = api.get("/api/auth/me", bearer(token)).json()["user"];
  EXPECT_EQ(user["nickname"], nickname);
  EXPECT_EQ(user["username"], username);
  EXPECT_EQ(query_column(server_->database(),
                         "SELECT nickname FROM users WHERE email = 'quote''test@example.com'"),
            std::vector{nickname});

  // The same text as a log-in name matches nothing, and no password trick lets one in.
  EXPECT_EQ(api.post_json("/api/auth/login",
                          {{"identifier", "' OR 1=1 --"}, {"password", "anything at all"}})
                .status,
            401);
  // The user name is real here, so the 401 can only come from the password.
  EXPECT_EQ(api.post_json("/api/auth/login", {{"identifier", username}, {"password", "' OR ''='"}})
                .status,
            401);
  // The password made of SQL text is an ordinary one and must still open the account it was
  // registered with.
  api.log_in(username, "' OR '1'='1' --");
}

TEST_F(BadInput, ProfileUpdatesThatChangeNothing) {
  const std::string token = api.register_user({{"email", "profile@example.com"},
                                               {"password", "keeps its values"},
                                               {"nickname", "原昵称"},
                                               {"phone", "13800000000"}});
  // Two spaces count as an empty nickname, and the long one has 99 letters. The control character
  // text is written as two literals because "\x07b" would be read as a single, longer hex escape.
  // The phone cases have ten digits, a letter in eleventh place, and a number where a string is
  // needed.
  const struct {
    const char* what;
    json body;
    int status;
  } cases[] = {
      {"empty nickname", {{"nickname", "  "}}, 400},
      {"long nickname", {{"nickname", std::string(33 * 3, 'a')}}, 400},
      {"control character",
       {{"nickname",
         "a\x07"
         "b"}},
       400},
      {"ten-digit phone", {{"phone", "1380000000"}}, 400},
      {"letters in phone", {{"phone", "1380000000x"}}, 400},
      {"phone as number", {{"phone", 13800000001}}, 400},
      {"unknown field", {{"email", "other@example.com"}}, 400},
  };
  for (const auto& refused : cases) {
    SCOPED_TRACE(refused.what);
    const Answer answer = api.post_json("/api/auth/update-profile", refused.body, bearer(token));
    EXPECT_EQ(answer.status, refused.status) << answer.body;
    EXPECT_EQ(answer.json()["success"], false);
  }
  // The nickname is no problem here; a token that belongs to no session gives 401, not 400.
  EXPECT_EQ(api.post_json("/api/auth/update-profile", {{"nickname", "x"}}, bearer("0000")).status,
            401);
  // Read back after all refusals, including the one that tried to change the e-mail address.
  const json user = api.get("/api/auth/me", bearer(token)).json()["user"];
  EXPECT_EQ(user["nickname"], "原昵称");
  EXPECT_EQ(user["phone"], "13800000000");
  EXPECT_EQ(user["email"], "profile@example.com");
}

TEST_F(BadInput, TokensThatAreNotSessions) {
  const std::string real =
      api.register_user({{"email", "tokens@example.com"}, {"password", "real session 1"}});
  // Real token text appears under the wrong scheme, cut to 63 characters and with one character
  // added, so a comparison that accepts a prefix or ignores a surplus would show up.
  for (const std::string& header : {std::string(""), std::string("Bearer"), std::string("Bearer "),
                                    "Basic " + real, "Bearer " + real.substr(0, 63),
                                    "Bearer " + real + "0", std::string("Bearer ' OR 1=1 --")}) {
    SCOPED_TRACE(header);
    Headers headers;
    // The empty entry stands for a request without any Authorization header, which differs from
    // one with an empty value.
    if (!header.empty()) headers.emplace("Authorization", header);
    const Answer answer = api.get("/api/auth/me", headers);
    EXPECT_EQ(answer.status, 401);
    EXPECT_EQ(answer.json()["success"], false);
  }
}

TEST_F(BadInput, UnknownApiPathsAnswerJson) {
  // Parsing the answer as JSON is part of the check: an HTML error page would not pass.
  const Answer answer = api.get("/api/auth/nothing-here");
  EXPECT_EQ(answer.status, 404);
  EXPECT_EQ(answer.json()["success"], false);
}

}  // namespace
}  // namespace quorvex::server::testing
