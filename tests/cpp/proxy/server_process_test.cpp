// The real quorvex-server program with its account service and a fresh data
// directory, streaming through /api/proxy to the fake provider.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstring>
#include <memory>

#include "support/fake_upstream.hpp"
#include "support/http_answers.hpp"
#include "support/raw_http.hpp"
#include "support/real_server.hpp"
#include "support/server_process.hpp"

namespace quorvex::test {
namespace {

using nlohmann::json;

#ifdef QUORVEX_SERVER_PROGRAM

// SetUp's server starts without this account: register_and_log_in() creates it, and admin() names
// the same address, so a grant or a revocation acts on the member whose token the test holds.
const std::string kEmail = "trial.member@example.com";
const std::string kPassword = "Transformer-oil-42";

// GoogleTest builds a new fixture for each test, so the fake provider's last request and the
// server's accounts are not shared between tests.
class ServerProcess : public ::testing::Test {
 protected:
  // fake_ is already running here, as members are built before SetUp, so its base URL can go into
  // the server's environment.
  void SetUp() override {
    server_ = std::make_unique<quorvex::testing::ServerProcess>(
        real_server_launch(fake_, "sk-e2e-dashscope"));
    port_ = server_->port();
  }

  // Stops the server while fake_ still exists, since the members are destroyed only after
  // TearDown.
  void TearDown() override { server_.reset(); }

  // Parses without exceptions, so an answer that is not JSON fails the test with its path and body
  // shown. The HTTP status is not checked: callers judge by the fields of the answer.
  json call(const std::string& path, const json& body, const std::string& token = "") {
    const HttpAnswer answer = post(port_, path, body.dump(), token);
    const json parsed = json::parse(answer.body, nullptr, false);
    EXPECT_FALSE(parsed.is_discarded()) << path << ": " << answer.body;
    return parsed;
  }

  // Registers the trial member, then logs in as the pages do; the session token.
  std::string register_and_log_in() {
    const json registered = call("/api/auth/register", {{"username", nullptr},
                                                        {"email", kEmail},
                                                        {"password", kPassword},
                                                        {"phone", nullptr},
                                                        {"nickname", nullptr}});
    EXPECT_EQ(registered["success"], true) << registered.dump();
    const json logged_in =
        call("/api/auth/login", {{"identifier", kEmail}, {"password", kPassword}});
    EXPECT_EQ(logged_in["success"], true) << logged_in.dump();
    // Membership comes from the trial setting that real_server_launch puts in the environment. The
    // tests that stream an answer depend on it, so it is checked before the token is handed out.
    EXPECT_EQ(logged_in["user"]["is_member"], true) << logged_in.dump();
    return logged_in["user"]["token"].get<std::string>();
  }

  // Passes no keep_reading, so post() reads the stream to its end before returning.
  HttpAnswer ask_qwen(const std::string& token) {
    return post(port_, "/api/proxy",
                chat_body("alibaba", "qwen-turbo", "配电房温度过高怎么办？", true).dump(), token);
  }

  // Runs an account command on kEmail and gives its exit status; the tests take 0 for success.
  int admin(const std::string& command) { return server_->admin({command, kEmail}).exit_status; }

  // Declared before server_, so it is destroyed after it: the provider outlives the process that
  // calls it.
  FakeUpstream fake_;
  std::unique_ptr<quorvex::testing::ServerProcess> server_;
  int port_ = 0;
};

TEST_F(ServerProcess, ATrialMemberStreamsAnAnswerThroughTheProxy) {
  // Fetched before the page's question, so that nothing this asks of the fake can show up as
  // last_request() below.
  const std::string reference = fake_.reference_answer("qwen-turbo");
  const std::string token = register_and_log_in();

  const HttpAnswer answer = ask_qwen(token);
  EXPECT_EQ(answer.status, 200);
  EXPECT_TRUE(answer.complete);
  const std::vector<std::string> payloads = sse_payloads(answer.body);
  ASSERT_FALSE(payloads.empty());
  EXPECT_EQ(payloads.back(), "[DONE]");
  EXPECT_EQ(streamed_text(payloads), reference);

  const json forwarded = fake_.last_request();
  // The base URL given at launch ends in /compatible-mode/v1; the server adds only the rest of the
  // path.
  EXPECT_EQ(forwarded["path"], "/compatible-mode/v1/chat/completions");
  // The provider sees the server's own key in place of the member's session token, and the check
  // below makes sure that key does not travel back to the page.
  EXPECT_EQ(forwarded["headers"]["authorization"], "Bearer sk-e2e-dashscope");
  EXPECT_EQ(answer.body.find("sk-e2e-dashscope"), std::string::npos);
}

TEST_F(ServerProcess, MembershipFollowsTheStoredExpiry) {
  // One token serves the whole test: losing and regaining membership must show on the very next
  // request, without a new login.
  const std::string token = register_and_log_in();
  EXPECT_EQ(ask_qwen(token).status, 200);

  ASSERT_EQ(admin("revoke-member"), 0);
  const HttpAnswer refused = ask_qwen(token);
  // 402 and not 401: the session is still valid, only the membership is gone.
  EXPECT_EQ(refused.status, 402);
  EXPECT_EQ(json::parse(refused.body)["error"],
            "您尚未开通会员，无法使用 AI 等功能。请先开通会员（10元/年）后再试。");

  ASSERT_EQ(admin("grant-member"), 0);
  EXPECT_EQ(ask_qwen(token).status, 200);
}

TEST_F(ServerProcess, ALoggedOutTokenGets401) {
  const std::string token = register_and_log_in();
  post(port_, "/api/auth/logout", "", token);
  EXPECT_EQ(ask_qwen(token).status, 401);
}

// Sends `signal` while a stream is open: the server ends it with an error
// event (no [DONE], no closing chunk) and exits cleanly within seconds.
void expect_stop_on(int signal, quorvex::testing::ServerProcess& server, const std::string& token) {
  // The scenario lasts about a minute, far longer than the waits below, so the stream cannot have
  // ended by itself when the signal arrives.
  const std::string body =
      chat_body("alibaba", "qwen-turbo", "[[scenario:slow:100:600]] 你好", true).dump();
  // A raw connection, because post() removes the chunk framing and the last check needs to see it.
  server::testing::RawConnection stream(server.port());
  stream.send("POST /api/proxy HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + token +
              "\r\nContent-Type: application/json\r\nContent-Length: " +
              std::to_string(body.size()) + "\r\n\r\n" + body);
  const auto started = stream.read_answer(std::chrono::milliseconds(500));
  // ASSERT leaves only this helper, so a caller that loops over signals still goes on to the next
  // one.
  ASSERT_TRUE(started.has_value());
  ASSERT_EQ(started->status, 200);

  // Taken before the signal, so the 5 s cover both the end of the stream and the exit. The waits
  // of 8 s are longer, so a slow stop is measured and a hang still ends the test.
  const auto stopping = std::chrono::steady_clock::now();
  kill(server.pid(), signal);
  const std::string rest = stream.rest_until_closed(std::chrono::seconds(8));
  EXPECT_EQ(server.wait_exit(std::chrono::seconds(8)), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - stopping, std::chrono::seconds(5));
  // The page learns that its answer is cut short, and cannot take it for complete.
  EXPECT_NE(rest.find("server_stopping"), std::string::npos) << rest;
  EXPECT_EQ(rest.find("[DONE]"), std::string::npos) << rest;
  // In chunked encoding a chunk of size 0 marks a proper end. The leading CRLF belongs to the
  // chunk before it, so a size that merely ends in 0 does not match.
  EXPECT_EQ(rest.find("\r\n0\r\n\r\n"), std::string::npos) << rest;
}

TEST_F(ServerProcess, SigtermEndsOpenStreamsWithAnErrorAndExits) {
  expect_stop_on(SIGTERM, *server_, register_and_log_in());
}

// A signal whose default would end the process at once (SIGUSR1 sent by
// mistake, SIGINT from a terminal) stops it as SIGTERM does.
TEST_F(ServerProcess, OtherEndingSignalsStopItAsSigtermDoes) {
  for (const int signal : {SIGUSR1, SIGUSR2, SIGINT, SIGQUIT, SIGALRM}) {
    SCOPED_TRACE(strsignal(signal));
    // SIGUSR1 goes to the server from SetUp. That process has then exited, so each later signal
    // needs a new one, and it must start with no accounts because the same address is registered
    // again.
    if (signal != SIGUSR1) {
      server_ = std::make_unique<quorvex::testing::ServerProcess>(
          real_server_launch(fake_, "sk-e2e-dashscope"));
      port_ = server_->port();
    }
    expect_stop_on(signal, *server_, register_and_log_in());
  }
}

// Opens a slow stream (100 pieces, 0.6 s apart) and reads its head.
std::unique_ptr<server::testing::RawConnection> open_slow_stream(int port,
                                                                 const std::string& token) {
  const std::string body =
      chat_body("alibaba", "qwen-turbo", "[[scenario:slow:100:600]] 你好", true).dump();
  auto stream = std::make_unique<server::testing::RawConnection>(port);
  stream->send("POST /api/proxy HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + token +
               "\r\nContent-Type: application/json\r\nContent-Length: " +
               std::to_string(body.size()) + "\r\n\r\n" + body);
  const auto started = stream->read_answer(std::chrono::milliseconds(2000));
  // EXPECT and not ASSERT, as ASSERT can only be used in a function returning void. The head must
  // be in before the caller goes on, so that the stream is known to be open.
  EXPECT_TRUE(started.has_value() && started->status == 200);
  return stream;
}

// What the page reads until the server closes: an error event with `code`
// last, no [DONE], no closing chunk.
void expect_ended_with(const std::string& rest, const std::string& code) {
  // Searches the raw bytes for compact JSON: a space after the colon would not match.
  EXPECT_NE(rest.find("\"code\":\"" + code + "\""), std::string::npos) << rest;
  EXPECT_EQ(rest.find("[DONE]"), std::string::npos) << rest;
  EXPECT_EQ(rest.find("\r\n0\r\n\r\n"), std::string::npos) << rest;
}

TEST_F(ServerProcess, ALogOutEndsTheOpenStreamsOfItsSession) {
  const std::string token = register_and_log_in();
  const auto stream = open_slow_stream(port_, token);
  // Must succeed first, or the time measured below would say nothing about the logout.
  ASSERT_EQ(post(port_, "/api/auth/logout", "", token).status, 200);
  const auto logged_out = std::chrono::steady_clock::now();
  const std::string rest = stream->rest_until_closed(std::chrono::seconds(15));
  // The stream would last about a minute, so closing within 8 s shows that the logout ended it.
  // Reading may take up to 15 s, so a late close is still seen and fails here.
  EXPECT_LT(std::chrono::steady_clock::now() - logged_out, std::chrono::seconds(8));
  expect_ended_with(rest, "session_ended");
}

TEST_F(ServerProcess, AStreamEndsAtItsTimeLimit) {
  // Replaces the server from SetUp with one limited to 2 s. The new process is started before the
  // assignment destroys the old one, so both run for a moment.
  server_ = std::make_unique<quorvex::testing::ServerProcess>(
      real_server_launch(fake_, "sk-e2e-dashscope", {{"QUORVEX_STREAM_TIME_LIMIT_SECONDS", "2"}}));
  // port_ is a copy, so it must be read again after each replacement; otherwise
  // register_and_log_in() would call the server that is gone.
  port_ = server_->port();
  const auto stream = open_slow_stream(port_, register_and_log_in());
  const std::string rest = stream->rest_until_closed(std::chrono::seconds(15));
  expect_ended_with(rest, "stream_time_limit");
  // Pieces came before the limit; the stream of 60 s did not run to its end.
  EXPECT_NE(rest.find("data: {"), std::string::npos) << rest;
}

#else

// Keeps the suite visible as skipped when the program is not built. It may share the fixture's
// name only because the two are never compiled together; GoogleTest does not allow TEST and TEST_F
// to be mixed in one suite.
TEST(ServerProcess, NeedsTheServerProgram) {
  GTEST_SKIP() << "quorvex-server is not part of this build (QUORVEX_PARTS)";
}

#endif

}  // namespace
}  // namespace quorvex::test
