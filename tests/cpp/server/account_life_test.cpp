// The whole life of an account, over HTTP against the real server program.
#include <gtest/gtest.h>

#include "support/api_client.hpp"
#include "support/server_process.hpp"
#include "support/shared_server.hpp"

namespace quorvex::server::testing {
namespace {

using nlohmann::json;

class AccountLife : public SharedServerTest<AccountLife> {
 protected:
  // Reads server_ while the fixture object is being built, so the server must be running before
  // that.
  ApiClient api{server_->port()};
};

TEST_F(AccountLife, RegisterLogInUseAndLogOut) {
  const Answer registered = api.post_json("/api/auth/register", {{"username", "wang_li"},
                                                                 {"email", "Wang.Li@Example.com"},
                                                                 {"password", "grid monitor 2024"},
                                                                 {"phone", nullptr},
                                                                 {"nickname", nullptr}});
  ASSERT_EQ(registered.status, 200) << registered.body;
  const json registration = registered.json();
  EXPECT_EQ(registration["success"], true);
  // The address is given back as it was typed, although log-in below finds it in lower case.
  EXPECT_EQ(registration["user"]["email"], "Wang.Li@Example.com");
  // New accounts are not members here; the last test in this file starts a server where they are.
  EXPECT_EQ(registration["user"]["is_member"], false);
  EXPECT_FALSE(registration["user"].contains("password_hash"));
  const std::string first_token = registration["user"]["token"];

  // Log-in by user name and by e-mail, each in any case, gives a new token every time.
  const std::string by_name = api.log_in("WANG_LI", "grid monitor 2024");
  const std::string by_email = api.log_in("wang.li@example.com", "grid monitor 2024");
  EXPECT_NE(by_name, first_token);
  EXPECT_NE(by_email, by_name);

  // The query string must not keep the route from matching.
  const Answer me = api.get("/api/auth/me?_=1718000000000", bearer(by_email));
  ASSERT_EQ(me.status, 200) << me.body;
  const json user = me.json()["user"];
  EXPECT_EQ(user["username"], "wang_li");
  EXPECT_EQ(user["is_member"], false);
  EXPECT_TRUE(user["subscription_expires_at"].is_null());
  EXPECT_TRUE(user["created_at"].is_string());
  EXPECT_TRUE(user["last_login_at"].is_string());
  // The token is handed out on registration and log-in, and not repeated when the user is read.
  EXPECT_FALSE(user.contains("token"));

  const Answer updated =
      api.post_json("/api/auth/update-profile", {{"nickname", " 王工 "}, {"phone", "13912345678"}},
                    bearer(by_email));
  ASSERT_EQ(updated.status, 200) << updated.body;
  // Blanks around the nickname are trimmed before it is stored.
  EXPECT_EQ(updated.json()["user"]["nickname"], "王工");
  // Read through the other session, which shows that the change belongs to the account and not to
  // the session that made it.
  EXPECT_EQ(api.get("/api/auth/me", bearer(by_name)).json()["user"]["phone"], "13912345678");

  // Log-out ends that one session only.
  const Answer logout = api.post("/api/auth/logout", "", bearer(by_email));
  EXPECT_EQ(logout.status, 200);
  EXPECT_EQ(logout.json()["message"], "已安全退出");
  const Answer refused = api.get("/api/auth/me", bearer(by_email));
  EXPECT_EQ(refused.status, 401);
  EXPECT_EQ(refused.json()["success"], false);
  EXPECT_FALSE(refused.json()["error"].get<std::string>().empty());
  EXPECT_EQ(api.get("/api/auth/me", bearer(by_name)).status, 200);

  // Only hashes of the tokens are kept.
  const auto stored = query_column(server_->database(), "SELECT hex(token_hash) FROM sessions");
  // Looks for each of the three tokens in each stored value, including the one whose session was
  // logged out.
  for (const std::string& token : {first_token, by_name, by_email}) {
    for (const std::string& hash : stored) EXPECT_EQ(hash.find(token), std::string::npos);
  }
}

TEST_F(AccountLife, DuplicateEmailAndUserNameAreRefusedWhateverTheCase) {
  api.register_user(
      {{"username", "zhao"}, {"email", "zhao@example.com"}, {"password", "substation 17"}});
  // Sends no user name, so only the e-mail address can be the cause of the refusal.
  const Answer same_email = api.post_json(
      "/api/auth/register", {{"email", "ZHAO@example.com"}, {"password", "another long one"}});
  EXPECT_EQ(same_email.status, 409);
  EXPECT_EQ(same_email.json()["error"], "该邮箱已被注册");
  // Uses a new address, so here only the user name can clash: "Zhao" against the stored "zhao".
  const Answer same_name = api.post_json(
      "/api/auth/register",
      {{"username", "Zhao"}, {"email", "zhao2@example.com"}, {"password", "another long one"}});
  EXPECT_EQ(same_name.status, 409);
  EXPECT_EQ(same_name.json()["error"], "该用户名已被使用");
  // A user name is optional: several accounts may have none.
  api.register_user({{"email", "no-name-1@example.com"}, {"password", "transformer bay"}});
  api.register_user({{"email", "no-name-2@example.com"}, {"password", "transformer bay"}});
}

// The steps build on each other: the link from the mail opens the form, a weak password is
// refused, a good one is accepted, and then the link, the old session and the old password must
// all fail.
TEST_F(AccountLife, PasswordResetThroughTheMailedLink) {
  const std::string old_session =
      api.register_user({{"email", "reset.me@example.com"}, {"password", "first password 1"}});
  // Clears out mails left by other tests, so that the one read below belongs to this request. The
  // directory is made again at the same path, where the running server delivers its mail.
  std::filesystem::remove_all(server_->outbox());
  std::filesystem::create_directory(server_->outbox());

  const Answer asked =
      api.post_json("/api/auth/forgot-password", {{"identifier", "reset.me@example.com"}});
  ASSERT_EQ(asked.status, 200) << asked.body;
  EXPECT_EQ(asked.json()["success"], true);
  const auto mails = read_outbox(server_->outbox(), 1);
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_NE(mails[0].headers.find("To: reset.me@example.com"), std::string::npos);
  const std::string link = reset_link_in(mails[0].body);
  ASSERT_FALSE(link.empty()) << mails[0].body;
  const std::string path = link.substr(server_->origin().size());
  // Skips the 6 characters of "token=" and takes the rest, so the token must be the last parameter
  // of the link.
  const std::string token = link.substr(link.find("token=") + 6);

  // Opening the form does not use up the token, which is posted further down.
  const Answer form = api.get(path);
  EXPECT_EQ(form.status, 200);
  EXPECT_NE(form.body.find("name=\"password\""), std::string::npos);
  EXPECT_NE(form.header("Content-Security-Policy").find("default-src 'none'"), std::string::npos);

  // The policy applies to the new password too.
  const Answer weak =
      api.post_form("/api/auth/reset-password",
                    {{"token", token}, {"password", "short"}, {"password_confirm", "short"}});
  // "short" has 5 characters where 8 are needed. The refusal leaves the token valid, as the next
  // request succeeds with it.
  EXPECT_EQ(weak.status, 400);
  EXPECT_NE(weak.body.find("密码至少需要 8 个字符"), std::string::npos);

  const Answer done =
      api.post_form("/api/auth/reset-password", {{"token", token},
                                                 {"password", "second password 2"},
                                                 {"password_confirm", "second password 2"}});
  EXPECT_EQ(done.status, 200) << done.body;

  // The link works once; the old password and the old sessions are gone.
  const Answer again =
      api.post_form("/api/auth/reset-password", {{"token", token},
                                                 {"password", "third password 3"},
                                                 {"password_confirm", "third password 3"}});
  EXPECT_EQ(again.status, 400);
  // A used link is refused when the form is opened too, not only when it is sent.
  EXPECT_EQ(api.get(path).status, 400);
  // This session was opened before the reset, so whoever held it has to log in again with the new
  // password.
  EXPECT_EQ(api.get("/api/auth/me", bearer(old_session)).status, 401);
  EXPECT_EQ(api.post_json("/api/auth/login", {{"identifier", "reset.me@example.com"},
                                              {"password", "first password 1"}})
                .status,
            401);
  api.log_in("reset.me@example.com", "second password 2");
}

TEST_F(AccountLife, ForgotPasswordAnswersAlikeForUnknownAccounts) {
  std::filesystem::remove_all(server_->outbox());
  std::filesystem::create_directory(server_->outbox());
  // Registered after the outbox was emptied, so the count of one mail below also shows that
  // registration sends none.
  api.register_user({{"email", "known@example.com"}, {"password", "known password 1"}});
  const Answer known =
      api.post_json("/api/auth/forgot-password", {{"identifier", "known@example.com"}});
  const Answer unknown =
      api.post_json("/api/auth/forgot-password", {{"identifier", "nobody@example.com"}});
  // Status and body must both match, or the answer would reveal which addresses have an account.
  EXPECT_EQ(known.status, unknown.status);
  EXPECT_EQ(known.body, unknown.body);
  // Only the real account got a mail.
  const auto mails = read_outbox(server_->outbox(), 1);
  // Must be an ASSERT, as the next line reads the first mail.
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_NE(mails[0].headers.find("To: known@example.com"), std::string::npos);
}

// One token is used from start to end: grants and revocations made by the separate admin program
// show up in the open session without a new log-in.
TEST_F(AccountLife, MembershipGrantedAndRevokedByTheAdminCommand) {
  const std::string token =
      api.register_user({{"email", "member@example.com"}, {"password", "yearly member 10"}});
  ASSERT_EQ(api.get("/api/auth/me", bearer(token)).json()["user"]["is_member"], false);

  // The address is in another case than the registered one, so the command has to find the account
  // regardless of case.
  const ProgramResult granted =
      server_->admin({"grant-member", "MEMBER@example.com", "--days", "30"});
  ASSERT_EQ(granted.exit_status, 0) << granted.err;
  const json member = api.get("/api/auth/me", bearer(token)).json()["user"];
  EXPECT_EQ(member["is_member"], true);
  const std::string first_expiry = member["subscription_expires_at"];

  // A second grant extends the time left instead of starting again.
  ASSERT_EQ(server_->admin({"grant-member", "member@example.com", "--days", "365"}).exit_status, 0);
  const std::string extended =
      api.get("/api/auth/me", bearer(token)).json()["user"]["subscription_expires_at"];
  // Compares text, which follows the order in time for timestamps written year first in fields of
  // fixed width.
  EXPECT_GT(extended, first_expiry);

  const ProgramResult listed = server_->admin({"list-users"});
  ASSERT_EQ(listed.exit_status, 0);
  EXPECT_NE(listed.out.find("member@example.com"), std::string::npos);

  ASSERT_EQ(server_->admin({"revoke-member", "member@example.com"}).exit_status, 0);
  EXPECT_EQ(api.get("/api/auth/me", bearer(token)).json()["user"]["is_member"], false);

  // An unknown account ends the command with status 1 and is named on the error output, so a
  // script can notice a mistyped address.
  const ProgramResult unknown = server_->admin({"grant-member", "nobody@example.com"});
  EXPECT_EQ(unknown.exit_status, 1);
  EXPECT_NE(unknown.err.find("nobody@example.com"), std::string::npos);
}

// Starts a server of its own, because the setting is given in the environment at launch and the
// other tests here need accounts that begin without membership.
TEST(TrialMembership, NewAccountsAreMembersWhenTheSettingIsOn) {
  ServerProcess server(std::map<std::string, std::string>{{"QUORVEX_TRIAL_MEMBERSHIP", "1"}});
  // The server announces the setting in its start line, so an operator can see that it is on.
  EXPECT_NE(server.start_line().find("trial membership"), std::string::npos);
  ApiClient api(server.port());
  const std::string token =
      api.register_user({{"email", "trial@example.com"}, {"password", "trying it out"}});
  const json user = api.get("/api/auth/me", bearer(token)).json()["user"];
  EXPECT_EQ(user["is_member"], true);
  // A trial has an end date, where an account without membership has null.
  EXPECT_TRUE(user["subscription_expires_at"].is_string());
}

}  // namespace
}  // namespace quorvex::server::testing
