// /api/proxy and /api/asr sit behind one gate: members only, one per-user
// budget, one set of places; a caller turned away loses the connection too.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "support/eventually.hpp"
#include "support/http_answers.hpp"
#include "support/raw_http.hpp"
#include "support/test_server.hpp"

namespace quorvex::test {
namespace {

using nlohmann::json;
using server::testing::RawAnswer;
using server::testing::RawConnection;
using namespace std::chrono_literals;

// The explicit length, 4 + 8 + 4 + 12 = 28 bytes, keeps the embedded zero bytes, at the first of
// which a plain C-string constructor would stop. The literal is broken after \x1C because the f
// that follows is a hex digit too and would be taken into the escape.
const std::string kRecording = std::string(
                                   "\0\0\0\x1C"
                                   "ftypmp42\0\0\0\0mp42isomiso2",
                                   28) +
                               std::string(2000, '\x07');

// Writes the request out by hand so that it can go over a raw connection. Content-Length comes
// from the body's size in bytes, which stays right for Chinese text, where one character takes
// several bytes.
std::string request(const std::string& path, const std::string& token, const std::string& type,
                    const std::string& body) {
  return "POST " + path + " HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + token +
         "\r\nContent-Type: " + type + "\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\n\r\n" + body;
}

// The boundary named in the Content-Type must match the --b lines in the body, and the last one
// needs its trailing dashes to end the form.
std::string speech_upload(const std::string& token) {
  const std::string body =
      "--b\r\nContent-Disposition: form-data; name=\"audio\"; filename=\"recording.webm\"\r\n"
      "Content-Type: audio/webm\r\n\r\n" +
      kRecording + "\r\n--b--\r\n";
  return request("/api/asr", token, "multipart/form-data; boundary=b", body);
}

// The scenario marker travels inside the message text, so it reaches the fake provider by the same
// path as an ordinary question.
std::string chat(const std::string& token, const std::string& scenario, bool stream) {
  return request(
      "/api/proxy", token, "application/json",
      chat_body("alibaba", "qwen-turbo", "[[scenario:" + scenario + "]] 你好", stream).dump());
}

// Opens a fresh connection for each call. The wait of up to two seconds for the server to close it
// happens only when the caller passes `closed`, and only after the answer has been read.
std::optional<RawAnswer> exchange(int port, const std::string& bytes, bool* closed = nullptr) {
  RawConnection connection(port);
  connection.send(bytes);
  auto answer = connection.read_answer(10s);
  if (closed != nullptr) *closed = connection.closed_by_server(2s);
  return answer;
}

TEST(AiGate, SpeechIsForMembersOnly) {
  FakeUpstream fake;
  TestServer server(settings_for(fake));
  bool closed = false;
  const auto answer = exchange(server.port(), speech_upload(kVisitorToken), &closed);
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->status, 402);
  const json body = json::parse(answer->body);
  EXPECT_EQ(body["success"], false);
  EXPECT_NE(body["error"].get<std::string>().find("会员"), std::string::npos) << answer->body;
  EXPECT_TRUE(closed);
  // A count of zero shows that the refusal came before anything was sent to the provider.
  EXPECT_EQ(fake.stats()["requests"], 0);
}

TEST(AiGate, ChatAndSpeechShareOneBudgetPerUser) {
  FakeUpstream fake;
  server::Settings settings = settings_for(fake);
  settings.proxy_requests_per_minute = 2;
  // With a burst of two, the chat takes the first request and the upload the second, so the third
  // is refused only if both routes draw on the same budget.
  settings.proxy_request_burst = 2;
  TestServer server(settings);
  EXPECT_EQ(exchange(server.port(), chat(kMemberToken, "normal", false))->status, 200);
  EXPECT_EQ(exchange(server.port(), speech_upload(kMemberToken))->status, 200);
  bool closed = false;
  const auto limited = exchange(server.port(), speech_upload(kMemberToken), &closed);
  ASSERT_TRUE(limited.has_value());
  EXPECT_EQ(limited->status, 429);
  EXPECT_FALSE(limited->header("retry-after").empty());
  EXPECT_TRUE(closed);
  // Another member has a budget of their own.
  EXPECT_EQ(exchange(server.port(), speech_upload(kOtherMemberToken))->status, 200);
}

TEST(AiGate, OpenStreamsTakeThePlacesOfSpeechToo) {
  FakeUpstream fake;
  server::Settings settings = settings_for(fake);
  settings.worker_threads = 12;  // four places
  TestServer server(settings);
  std::vector<std::unique_ptr<RawConnection>> streams;
  // Four streams fill the four places. Each must have started at the provider before the next is
  // opened, so all the places are known to be taken when the loop ends.
  for (int i = 0; i < 4; ++i) {
    streams.push_back(std::make_unique<RawConnection>(server.port()));
    streams.back()->send(chat(kMemberToken, "slow:100:600", true));
    // Once the provider streams, the place is held and the answer's head is on its way.
    ASSERT_TRUE(
        quorvex::testing::eventually([&] { return fake.stats()["streams_started"] == i + 1; }));
    // The stream is still running, so the wait is kept short: the status is all that is needed
    // here, not the whole answer.
    const auto started = streams.back()->read_answer(500ms);
    ASSERT_TRUE(started.has_value());
    ASSERT_EQ(started->status, 200);
  }
  // The requests come from a member with nothing open, so the 503 comes from the shared places
  // being full and not from that member's own use. One upload and one chat show that both routes
  // are turned away alike.
  for (const std::string& asked :
       {speech_upload(kOtherMemberToken), chat(kOtherMemberToken, "normal", true)}) {
    bool closed = false;
    const auto busy = exchange(server.port(), asked, &closed);
    ASSERT_TRUE(busy.has_value());
    EXPECT_EQ(busy->status, 503);
    EXPECT_EQ(busy->header("retry-after"), "5");
    EXPECT_EQ(busy->header("connection"), "close");
    EXPECT_TRUE(closed);
  }
}

TEST(AiGate, EachUserHasACapOnOpenRequestsOfTheirOwn) {
  FakeUpstream fake;
  server::Settings settings = settings_for(fake);
  // Two open streams reach this cap while the server still has room, which is why the refusal
  // below is a 429 and not the 503 of a full server.
  settings.proxy_open_requests_per_user = 2;
  TestServer server(settings);
  std::vector<std::unique_ptr<RawConnection>> streams;
  for (int i = 0; i < 2; ++i) {
    streams.push_back(std::make_unique<RawConnection>(server.port()));
    streams.back()->send(chat(kMemberToken, "slow:100:600", true));
    const auto started = streams.back()->read_answer(500ms);
    ASSERT_TRUE(started.has_value());
    ASSERT_EQ(started->status, 200);
  }
  for (const std::string& asked :
       {speech_upload(kMemberToken), chat(kMemberToken, "normal", false)}) {
    bool closed = false;
    const auto crowded = exchange(server.port(), asked, &closed);
    ASSERT_TRUE(crowded.has_value());
    EXPECT_EQ(crowded->status, 429);
    EXPECT_NE(crowded->body.find("同时进行的 AI 请求过多"), std::string::npos) << crowded->body;
    EXPECT_EQ(crowded->header("retry-after"), "5");
    EXPECT_TRUE(closed);
  }
  // The first member's two streams are still open here, so this 200 shows that the cap is counted
  // per user.
  const auto other = exchange(server.port(), chat(kOtherMemberToken, "normal", false));
  ASSERT_TRUE(other.has_value());
  EXPECT_EQ(other->status, 200);
  // A stream that ends gives its place back.
  streams.front().reset();
  // The server may notice the dropped connection only after a moment, so a single attempt could
  // still meet the cap. Each try is a complete request of its own, and a try without an answer
  // counts as not yet.
  EXPECT_TRUE(quorvex::testing::eventually([&] {
    const auto again = exchange(server.port(), chat(kMemberToken, "normal", false));
    return again && again->status == 200;
  }));
}

TEST(AiGate, ATooLargeChatIs413BeforeItsBodyIsSent) {
  FakeUpstream fake;
  TestServer server(settings_for(fake));
  RawConnection connection(server.port());
  // Only the head is sent, declaring 13 * 1024 * 1024 = 13631488 bytes. No body ever follows, so a
  // server that waited for it could not answer within the three seconds below.
  connection.send("POST /api/proxy HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + kMemberToken +
                  "\r\nContent-Type: application/json\r\nContent-Length: " +
                  std::to_string(13 * 1024 * 1024) + "\r\n\r\n");
  const auto answer = connection.read_answer(3s);
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->status, 413);
  EXPECT_NE(answer->body.find("MiB"), std::string::npos) << answer->body;
}

TEST(AiGate, ChatsMustBeJsonWithoutRepeatedKeys) {
  FakeUpstream fake;
  TestServer server(settings_for(fake));
  const std::string body = chat_body("alibaba", "qwen-turbo", "你好", false).dump();
  // The body is a valid chat, which leaves the text/plain label as the only reason for the 415.
  const auto as_text =
      exchange(server.port(), request("/api/proxy", kMemberToken, "text/plain", body));
  ASSERT_TRUE(as_text.has_value());
  EXPECT_EQ(as_text->status, 415);
  // Written as raw text because a json object cannot hold the same key twice. The two values name
  // different providers, so a parser that quietly kept one of them would be choosing where the
  // chat goes.
  const std::string repeated = R"({"type":"alibaba","type":"deepseek","model":"qwen-turbo",)"
                               R"("messages":[{"role":"user","content":"你好"}],"stream":false})";
  const auto twice =
      exchange(server.port(), request("/api/proxy", kMemberToken, "application/json", repeated));
  ASSERT_TRUE(twice.has_value());
  EXPECT_EQ(twice->status, 400);
  // Covers both requests above: neither the wrong type nor the repeated key got as far as the
  // provider.
  EXPECT_EQ(fake.stats()["requests"], 0);
}

}  // namespace
}  // namespace quorvex::test
