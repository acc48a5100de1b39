// /api/asr: recordings go to the transcription service, answers are
// {success, text, error}.
#include <gtest/gtest.h>

#include <memory>

#include "support/http_answers.hpp"
#include "support/test_server.hpp"

namespace quorvex::test {
namespace {

using nlohmann::json;

// The first bytes of an MP4 audio recording, as WebKit's recorder makes them.
const std::string kMp4Recording = std::string(
                                      "\0\0\0\x1C"
                                      "ftypmp42\0\0\0\0mp42isomiso2",
                                      28) +
                                  std::string(2000, '\x07');

// Status 0 with a null body stands for a request that got no answer.
struct AsrAnswer {
  int status = 0;
  json body;
};

using quorvex::testing::FilePart;

// Posts the parts as a form; an empty token leaves the Authorization header out altogether, which
// is a different case from a wrong token.
AsrAnswer upload(int port, const std::string& token, const std::vector<FilePart>& items) {
  quorvex::testing::Headers headers;
  if (!token.empty()) headers.emplace("Authorization", "Bearer " + token);
  const auto answer =
      quorvex::testing::HttpClient("127.0.0.1", port).post_multipart("/api/asr", headers, items);
  if (answer.status == 0) return {};
  // With exceptions switched off, text that isn't JSON gives a discarded value. That is no object,
  // so expect_failure reports it instead of the test ending in a throw.
  return {answer.status, json::parse(answer.body, nullptr, false)};
}

// What the pages send: one file field "audio" named recording.webm, typed audio/webm.
std::vector<FilePart> recording(const std::string& bytes) {
  return {{"audio", bytes, "recording.webm", "audio/webm"}};
}

// Checks the shape shared by the failures: success false, an empty text and an error string
// containing `says`. The ASSERTs leave just this function, so a caller goes on with its next case.
void expect_failure(const AsrAnswer& answer, int status, const std::string& says) {
  EXPECT_EQ(answer.status, status) << says;
  ASSERT_TRUE(answer.body.is_object()) << says;
  EXPECT_EQ(answer.body["success"], false);
  EXPECT_EQ(answer.body["text"], "");
  ASSERT_TRUE(answer.body["error"].is_string());
  EXPECT_NE(answer.body["error"].get<std::string>().find(says), std::string::npos)
      << answer.body.dump();
}

// One fake service and one server serve the whole suite, so tests share their state, such as the
// scenario and the last recorded request.
class AsrRoute : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    fake_ = std::make_unique<FakeUpstream>();
    server::AsrOptions options;
    // A limit of 65536 bytes leaves ample room for the 2028-byte sample, yet a small upload can
    // exceed it.
    options.max_audio_bytes = 64 * 1024;
    // The fake has to exist first, since the settings are made from it.
    server_ = std::make_unique<TestServer>(settings_for(*fake_), server::ProxyLimits{}, options);
  }
  static void TearDownTestSuite() {
    // Taken down in reverse order, so the server never outlives the service it calls.
    server_.reset();
    fake_.reset();
  }
  // The scenario stays set on the shared fake, so a failure chosen by one test would otherwise
  // reach the next.
  void TearDown() override { fake_->set_scenario(""); }

  static inline std::unique_ptr<FakeUpstream> fake_;
  static inline std::unique_ptr<TestServer> server_;
};

TEST_F(AsrRoute, ARecordingIsTranscribedUnderItsRealFormat) {
  const AsrAnswer answer = upload(server_->port(), kMemberToken, recording(kMp4Recording));
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.body["success"], true);
  EXPECT_EQ(answer.body["text"], "模拟语音识别结果：请分析三号变压器的温度。");
  EXPECT_EQ(answer.body["error"], "");

  // What the fake service received, as opposed to what the client was told.
  const json sent = fake_->last_request();
  EXPECT_EQ(sent["path"], "/v1/audio/transcriptions");
  // The server signs in with its own service key; the member's token must not be passed on.
  EXPECT_EQ(sent["headers"]["authorization"], "Bearer " + kAsrKey);
  // The checks in the loop run just for parts that are there, so without these flags a missing
  // part would go unnoticed.
  bool saw_file = false, saw_model = false;
  for (const json& part : sent["parts"]) {
    if (part["name"] == "file") {
      saw_file = true;
      EXPECT_EQ(part["filename"], "recording.m4a");  // labelled webm by the page, but MP4 inside
      EXPECT_EQ(part["content_type"], "audio/mp4");
      EXPECT_EQ(part["size"], kMp4Recording.size());
    }
    if (part["name"] == "model") {
      saw_model = true;
      EXPECT_EQ(part["value"], "whisper-1");
    }
  }
  EXPECT_TRUE(saw_file && saw_model) << sent.dump();
}

// Each kind of refusal has its own status: 401 for a missing or unknown token, 400 for a missing
// or empty recording, 415 for a format that isn't recognised and 413 for size.
TEST_F(AsrRoute, RefusesWhatItCannotTranscribe) {
  expect_failure(upload(server_->port(), "", recording(kMp4Recording)), 401, "登录");
  expect_failure(upload(server_->port(), "bad-token", recording(kMp4Recording)), 401, "登录");
  // A proper recording under the wrong field name; the error has to name the field that was
  // expected.
  expect_failure(
      upload(server_->port(), kMemberToken, {{"sound", kMp4Recording, "r.webm", "audio/webm"}}),
      400, "audio");
  expect_failure(upload(server_->port(), kMemberToken, recording("")), 400, "录音为空");
  expect_failure(upload(server_->port(), kMemberToken, recording("<html>not audio</html>")), 415,
                 "录音格式");
  // The start is a valid recording, so size alone is at fault: 2028 + 71680 = 73708 bytes against
  // the limit of 65536.
  expect_failure(
      upload(server_->port(), kMemberToken, recording(kMp4Recording + std::string(70 * 1024, 'x'))),
      413, "录音过大");

  // Here the body isn't a form at all, and the answer is still JSON with success false.
  const HttpAnswer not_a_form = post(server_->port(), "/api/asr", "{}", kMemberToken);
  EXPECT_EQ(not_a_form.status, 415);
  EXPECT_EQ(json::parse(not_a_form.body)["success"], false);
}

// Whatever status the service fails with, the client sees 502.
TEST_F(AsrRoute, ServiceFailuresBecomeReadableErrors) {
  fake_->set_scenario("http-500");
  expect_failure(upload(server_->port(), kMemberToken, recording(kMp4Recording)), 502,
                 "模拟的上游错误");
  fake_->set_scenario("http-401");
  // The service refused the server's key, not the user's login. A 401 passed through would look
  // like an expired session, so this becomes 502 too.
  const AsrAnswer rejected = upload(server_->port(), kMemberToken, recording(kMp4Recording));
  expect_failure(rejected, 502, "密钥");
  // The error may speak of the key but must not contain it.
  EXPECT_EQ(rejected.body.dump().find(kAsrKey), std::string::npos);
}

// Runs a second server with another model name against the shared fake, leaving the suite's server
// unchanged.
TEST_F(AsrRoute, TheConfiguredModelIsAskedFor) {
  server::Settings settings = settings_for(*fake_);
  settings.asr_model = "paraformer-v2";
  TestServer server(settings);
  const AsrAnswer answer = upload(server.port(), kMemberToken, recording(kMp4Recording));
  EXPECT_EQ(answer.status, 200) << answer.body.dump();
  const json sent = fake_->last_request();
  // Stays null when no model part was sent, and the comparison below then fails.
  json model;
  for (const json& part : sent["parts"]) {
    if (part["name"] == "model") model = part["value"];
  }
  EXPECT_EQ(model, "paraformer-v2") << sent.dump();
}

// A valid member and a valid recording, so the missing service address is the one thing left to
// refuse. The error names the setting an operator has to fill in.
TEST(AsrRouteUnconfigured, SaysThatNoSpeechServiceIsSetUp) {
  server::Settings settings;  // no QUORVEX_ASR_BASE_URL
  TestServer server(settings);
  expect_failure(upload(server.port(), kMemberToken, recording(kMp4Recording)), 503,
                 "QUORVEX_ASR_BASE_URL");
}

}  // namespace
}  // namespace quorvex::test
