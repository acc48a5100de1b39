// Names that look alike are one name: a second account cannot take a spelling
// that differs only by case, normalisation, compatibility forms or punycode,
// and the typed spelling logs in to the first. Invisible and direction-changing
// characters are refused outright.
#include <gtest/gtest.h>

#include "support/api_client.hpp"
#include "support/server_process.hpp"

namespace quorvex::server::testing {
namespace {

using nlohmann::json;

// Registers accounts over HTTP with a server process and checks when two names count as one. Each
// row of kLookAlikes holds two spellings, and registration() turns one of them into a request
// body. The first test registers the first spelling, expects 409 for the second, then logs in with
// the second. The other tests expect 400 for hidden characters and 200 for a Hebrew name. Each
// test starts its own server, which all its rows share.
struct LookAlike {
  const char* what;
  const char* field;  // "email" or "username"
  const char* first;
  const char* second;
};

// A \x escape takes in every hex digit that follows, so the literals are split before letters such
// as b or e. The rows share one server, so a new row must not fold to a name another row already
// uses.
const LookAlike kLookAlikes[] = {
    {"non-ASCII case", "email",
     "\xC3\x84"
     "bc@example.com",
     "\xC3\xA4"
     "bc@example.com"},
    {"composed and decomposed", "username", "Jos\xC3\xA9", "Jose\xCC\x81"},
    {"Kelvin sign", "username",
     "\xE2\x84\xAA"
     "elvin",
     "kelvin"},
    {"full-width letters", "username", "\xEF\xBD\x86\xEF\xBD\x95\xEF\xBD\x8C\xEF\xBD\x8C", "full"},
    {"punycode domain", "email", "anna@m\xC3\xBCnchen.de", "anna@xn--mnchen-3ya.de"},
    {"German sharp s", "username",
     "stra\xC3\x9F"
     "e",
     "STRASSE"},
};

json registration(const LookAlike& name, const char* spelling, int n) {
  json body{{"password", "look alike secret 1"}};
  // Wrapped in std::string because == on two const char* would compare addresses, not text.
  if (std::string(name.field) == "email") {
    body["email"] = spelling;
  } else {
    // The numbered address differs for each call, so a 409 can only come from the username. The
    // second row, for example, sends person3 and then person4.
    body["email"] = "person" + std::to_string(n) + "@example.com";
    body["username"] = spelling;
  }
  return body;
}

TEST(LookAlikeNames, ASecondSpellingIsTheSameAccount) {
  ServerProcess server;
  ApiClient api(server.port());
  int n = 0;
  for (const LookAlike& name : kLookAlikes) {
    SCOPED_TRACE(name.what);
    const Answer first = api.post_json("/api/auth/register", registration(name, name.first, ++n));
    ASSERT_EQ(first.status, 200) << first.body;
    // The record keeps the spelling typed.
    EXPECT_EQ(first.json()["user"][name.field], name.first);

    const Answer second = api.post_json("/api/auth/register", registration(name, name.second, ++n));
    EXPECT_EQ(second.status, 409) << second.body;

    const Answer login = api.post_json(
        "/api/auth/login", {{"identifier", name.second}, {"password", "look alike secret 1"}});
    ASSERT_EQ(login.status, 200) << login.body;
    // The login used the second spelling, yet the account shows the first: the typed name only
    // finds the account and does not replace what is stored.
    EXPECT_EQ(login.json()["user"][name.field], name.first);
  }
}

TEST(LookAlikeNames, InvisibleAndDirectionCharactersAreRefused) {
  ServerProcess server;
  ApiClient api(server.port());
  const json cases[] = {
      {{"email", "zw@example.com"},
       {"username",
        "ab\xE2\x80\x8B"
        "c"}},  // zero-width space
      {{"email", "rlo@example.com"},
       {"username",
        "abc\xE2\x80\xAE"
        "fdp"}},  // right-to-left override
      {{"email",
        "a\xE2\x80\x8D"
        "b@example.com"}},                                               // zero-width joiner
      {{"email", "mark@example.com"}, {"username", "abc\xE2\x80\x8F"}},  // right-to-left mark
      {{"email", "iso@example.com"},
       {"nickname",
        "\xE2\x81\xA7"
        "nick"}},                                                    // right-to-left isolate
      {{"email", "ctl@example.com"}, {"nickname", "nick\xC2\x85"}},  // C1 control
  };
  // Taken by value because the password is added to the body below.
  for (json body : cases) {
    SCOPED_TRACE(body.dump());
    body["password"] = "invisible secret 1";
    const Answer answer = api.post_json("/api/auth/register", body);
    EXPECT_EQ(answer.status, 400) << answer.body;
    EXPECT_EQ(answer.json()["success"], false);
  }
  // Checked in the database itself, after all the cases, so an account stored despite its 400
  // would show.
  EXPECT_EQ(query_column(server.database(), "SELECT count(*) FROM users").at(0), "0");
}

TEST(LookAlikeNames, RightToLeftScriptsAreStillNames) {
  ServerProcess server;
  ApiClient api(server.port());
  const Answer answer = api.post_json(
      "/api/auth/register", {{"email", "rtl@example.com"},
                             {"username", "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D"},  // Hebrew letters
                             {"password", "right to left 1"}});
  EXPECT_EQ(answer.status, 200) << answer.body;
}

}  // namespace
}  // namespace quorvex::server::testing
