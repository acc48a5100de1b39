// Provider answers that the fake does not send over the network: answers
// that are not event streams, and the relay's own closing decisions.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "proxy/stream_relay.hpp"
#include "support/http_answers.hpp"

namespace quorvex::server {
namespace {

using nlohmann::json;

// What one relayed answer came to: the relay's verdict and all the bytes the page would have
// received, so tests can check that the two agree.
struct Relayed {
  RelayOutcome outcome;
  std::string written;
};

// Feeds `body` (in one piece) as an answer of `status` and `type`, then ends the transfer with
// `end`.
Relayed relay(long status, const std::string& type, const std::string& body,
              UpstreamEnd end = UpstreamEnd::finished) {
  // The outcome is a placeholder until finish() replaces it. The result is declared before the
  // relay because the relay's writer appends to it by reference.
  Relayed result{RelayOutcome::completed, {}};
  StreamRelay relay(
      [&](std::string_view bytes) {
        // Accepts every write, like a page that keeps reading; the test of a page that is gone
        // brings its own writer.
        result.written.append(bytes);
        return true;
      },
      "通义千问", "sk-secret-key");
  relay.on_upstream_bytes(status, type, body);
  // Called whatever on_upstream_bytes returned, since finish() gives the verdict even when the
  // relay has already given up on the answer.
  result.outcome = relay.finish({end, status, type, {}});
  return result;
}

// Null when nothing was written, and a discarded value when the last payload is not JSON, as with
// [DONE]. Reading through sse_payloads also fails the test if the events are badly framed.
json last_payload(const std::string& written) {
  const auto payloads = test::sse_payloads(written);
  return payloads.empty() ? json() : json::parse(payloads.back(), nullptr, false);
}

TEST(StreamRelay, AWholeAnswerInsteadOfAStreamBecomesOneChunkAndDone) {
  const json answer = {{"id", "x"},
                       {"object", "chat.completion"},
                       {"choices",
                        {{{"index", 0},
                          {"message", {{"role", "assistant"}, {"content", "全部回答"}}},
                          {"finish_reason", "stop"}}}}};
  // The page asked for a stream and the provider sent plain JSON. The text has to move from
  // message.content to delta.content, the only place streamed_text() looks.
  const Relayed relayed = relay(200, "application/json", answer.dump());
  EXPECT_EQ(relayed.outcome, RelayOutcome::completed);
  const auto payloads = test::sse_payloads(relayed.written);
  // Stops the test here if the count is wrong, as payloads[1] is read below.
  ASSERT_EQ(payloads.size(), 2u);
  EXPECT_EQ(test::streamed_text(payloads), "全部回答");
  EXPECT_EQ(payloads[1], "[DONE]");
}

TEST(StreamRelay, ErrorAnswersOfAnyShapeBecomeOneErrorEventWithAMessage) {
  struct Case {
    // `says` is only a part of the expected message, so the wording around it may change freely.
    long status;
    std::string type, body;
    const char* says;
  };
  // Status 200 does not mean success: the last three rows carry an error under it. HTML falls back
  // to the status number, an error with only a code gets a general message, and the key inside a
  // provider's text becomes ***.
  const std::vector<Case> table{
      {502, "text/html", "<html><body>Bad Gateway</body></html>", "HTTP 502"},
      {400, "application/json",
       R"({"code":"DataInspectionFailed","message":"内容不安全","request_id":"r"})", "内容不安全"},
      {401, "application/json",
       R"({"error":{"message":"Incorrect API key provided: sk-secret-key"}})", "密钥"},
      {500, "application/json", R"({"error":"overloaded, key sk-secret-key"})",
       "overloaded, key ***"},
      {200, "application/json", R"({"error":{"code":"quota"}})", "报告了错误"},
      {200, "text/event-stream", "event: error\ndata: plain words\n\n", "plain words"},
      {200, "text/event-stream", "data: {\"error\":{\"code\":\"rate\"}}\n\n", "报告了错误"},
  };
  for (const Case& c : table) {
    const Relayed relayed = relay(c.status, c.type, c.body);
    EXPECT_EQ(relayed.outcome, RelayOutcome::provider_error) << c.body;
    const json error = last_payload(relayed.written)["error"];
    // get<std::string>() throws on anything but a string, so the type is checked first.
    ASSERT_TRUE(error["message"].is_string()) << relayed.written;
    EXPECT_NE(error["message"].get<std::string>().find(c.says), std::string::npos)
        << relayed.written;
    // Looks through everything written, not just the message, so the key cannot slip out in
    // another field.
    EXPECT_EQ(relayed.written.find("sk-secret-key"), std::string::npos) << relayed.written;
  }
}

TEST(StreamRelay, AStreamIsCompleteOnlyWithDoneOrAFinishReason) {
  // This piece has no finish_reason, so by itself it never completes an answer.
  const std::string text = "data: {\"choices\":[{\"delta\":{\"content\":\"半\"}}]}\n\n";
  const std::string finish = "data: {\"choices\":[{\"delta\":{},\"finish_reason\":\"stop\"}]}\n\n";

  // [DONE] is enough even though no finish_reason came before it.
  EXPECT_EQ(relay(200, "text/event-stream", text + "data: [DONE]\n\n").outcome,
            RelayOutcome::completed);
  const Relayed finished = relay(200, "text/event-stream", text + finish);
  EXPECT_EQ(finished.outcome, RelayOutcome::completed);
  // The provider never sent [DONE] here; after a finish_reason the relay adds it, so the page sees
  // the usual ending.
  EXPECT_TRUE(finished.written.ends_with("data: [DONE]\n\n"));

  // Even a transfer that ended normally counts as broken without either sign, because a connection
  // that closes early can look the same as one that is done.
  for (const UpstreamEnd end :
       {UpstreamEnd::finished, UpstreamEnd::broken, UpstreamEnd::timed_out}) {
    const Relayed cut = relay(200, "text/event-stream", text, end);
    EXPECT_EQ(cut.outcome, RelayOutcome::broken);
    EXPECT_EQ(cut.written.find("[DONE]"), std::string::npos);
    EXPECT_TRUE(last_payload(cut.written)["error"]["message"].is_string()) << cut.written;
  }
}

// An event the page could not use ends the answer as failed: the page must
// never take an answer with a hole in it for complete.
TEST(StreamRelay, AnUnreadableEventEndsTheStreamWithAnErrorAndNoDone) {
  const std::string first = "data: {\"choices\":[{\"delta\":{\"content\":\"Part one.\"}}]}\n\n";
  // Carries both a finish_reason and [DONE], so a relay that merely skipped the bad event would
  // report completed and fail the test.
  const std::string third =
      "data: {\"choices\":[{\"delta\":{\"content\":\"Part "
      "three.\"},\"finish_reason\":\"stop\"}]}\n\n"
      "data: [DONE]\n\n";
  std::string deep = "{\"choices\":";
  // The brackets balance, so this is valid JSON and only its depth is at fault. A reader that
  // calls itself once per level could run out of stack here.
  deep += std::string(1'000'000, '[') + std::string(1'000'000, ']') + "}";
  const struct {
    const char* what;
    std::string event;
  } cases[] = {
      {"not JSON", "data: Part two.\n\n"},
      {"invalid UTF-8", "data: {\"choices\":[{\"delta\":{\"content\":\"\xff\xfe\"}}]}\n\n"},
      {"JSON but no object", "data: 42\n\n"},
      {"a repeated key", "data: {\"choices\":[],\"choices\":[]}\n\n"},
      {"nested a million deep", "data: " + deep + "\n\n"},
  };
  for (const auto& bad : cases) {
    SCOPED_TRACE(bad.what);
    // All three events arrive in one piece: the good third one is already in hand when the bad one
    // is found, and must still not be passed on.
    const Relayed relayed = relay(200, "text/event-stream", first + bad.event + third);
    EXPECT_EQ(relayed.outcome, RelayOutcome::unreadable_event);
    EXPECT_EQ(relayed.written.find("[DONE]"), std::string::npos);
    EXPECT_EQ(relayed.written.find("Part three."), std::string::npos);
    // The part before the bad event stays with the page; the error comes after it as the last
    // payload.
    EXPECT_EQ(last_payload(relayed.written)["error"]["code"], "upstream_invalid")
        << relayed.written;
  }
}

TEST(StreamRelay, ChunksArePassedOnAsTheProviderSentThem) {
  // Spacing, field order and escapes as sent: nothing is written anew.
  const std::string chunk =
      R"({ "id" : "c1", "choices":[{"delta":{"content":"\u4f60\u597d"},"index":0}] , "z":1})";
  const Relayed relayed =
      relay(200, "text/event-stream", "data: " + chunk + "\n\ndata: [DONE]\n\n");
  EXPECT_EQ(relayed.outcome, RelayOutcome::completed);
  // Compares every byte: parsing and dumping with nlohmann::json would drop the spaces and sort
  // "choices" before "id".
  EXPECT_EQ(relayed.written, "data: " + chunk + "\n\ndata: [DONE]\n\n");
  // Data over two lines is JSON all the same; it goes on as one line.
  const Relayed split = relay(200, "text/event-stream",
                              "data: {\"choices\":\ndata: [{\"delta\":{\"content\":\"x\"}}]}\n\n"
                              "data: [DONE]\n\n");
  EXPECT_EQ(split.outcome, RelayOutcome::completed);
  // An event's data lines are joined by a newline, which JSON allows between tokens.
  // sse_payloads() accepts one data line per event, so this also shows that the relay merged the
  // two.
  EXPECT_EQ(test::streamed_text(test::sse_payloads(split.written)), "x");
}

TEST(StreamRelay, APageThatIsGoneStopsTheRelay) {
  int writes = 0;
  // The first write gives 1 < 2 and succeeds; the second gives 2 < 2 and reports the page as gone.
  StreamRelay relay([&](std::string_view) { return ++writes < 2; }, "DeepSeek", "");
  const std::string chunk = "data: {\"choices\":[{\"delta\":{\"content\":\"字\"}}]}\n\n";
  EXPECT_TRUE(relay.on_upstream_bytes(200, "text/event-stream", chunk));
  // The same chunk as before, so only the failed write can be the reason for false, which tells
  // the caller to stop the transfer.
  EXPECT_FALSE(relay.on_upstream_bytes(200, "text/event-stream", chunk));
  EXPECT_EQ(relay.finish({UpstreamEnd::stopped, 200, "text/event-stream", {}}),
            RelayOutcome::client_gone);
  // Still 2 after finish(): no error event or [DONE] is attempted once a write has failed.
  EXPECT_EQ(writes, 2);
}

}  // namespace
}  // namespace quorvex::server
