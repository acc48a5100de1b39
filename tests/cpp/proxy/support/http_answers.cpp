/*
 * Sends test requests over loopback and turns the answers into values that tests can compare. A
 * body from chat_body() goes out through post(), the answer's body is split by sse_payloads(), and
 * streamed_text() joins the text in the payloads. Malformed events are recorded as non-fatal test
 * failures, so the caller still gets the payloads that could be read.
 */
#include "support/http_answers.hpp"

#include <gtest/gtest.h>

namespace quorvex::test {

using nlohmann::json;

// A missing header and an empty one both give an empty string.
std::string HttpAnswer::header(const std::string& name) const {
  const auto it = headers.find(name);
  return it == headers.end() ? std::string() : it->second;
}

HttpAnswer post(int port, const std::string& path, const std::string& body,
                const std::string& token, const std::string& content_type,
                const std::function<bool(const std::string&)>& keep_reading) {
  quorvex::testing::HttpClient client("127.0.0.1", port);
  client.set_timeout(std::chrono::seconds(30));
  quorvex::testing::ClientRequest request;
  request.method = "POST";
  request.path = path;
  request.body = body;
  request.content_type = content_type;
  request.headers.emplace("Accept-Encoding", "gzip, deflate, br");  // as browsers send
  if (!token.empty()) request.headers.emplace("Authorization", "Bearer " + token);
  request.keep_reading = keep_reading;
  const quorvex::testing::ClientAnswer got = client.send(request);
  HttpAnswer answer;
  answer.status = got.status;
  answer.headers = got.headers;
  answer.body = got.body;
  answer.complete = got.complete;
  return answer;
}

json chat_body(const std::string& type, const std::string& model, const std::string& question,
               bool stream) {
  return {{"type", type},
          {"messages",
           {{{"role", "system"}, {"content", "你是电力助手。"}},
            {{"role", "user"}, {"content", question}}}},
          {"model", model},
          {"stream", stream},
          {"image", nullptr},
          {"web_search", false},
          {"temperature", 0.7},
          {"top_p", 0.8}};
}

std::vector<std::string> sse_payloads(const std::string& body) {
  std::vector<std::string> payloads;
  std::size_t at = 0;
  while (at < body.size()) {
    const std::size_t end = body.find("\n\n", at);
    // In "data: a\n\ndata: b" the first event is returned and the unfinished "data: b" is
    // reported.
    if (end == std::string::npos) {
      ADD_FAILURE() << "event without its blank line: " << body.substr(at);
      break;
    }
    const std::string event = body.substr(at, end - at);
    // The search for a blank line alone would let through an event of two lines or a stray CR, so
    // both are looked for here.
    if (!event.starts_with("data: ") || event.find_first_of("\r\n") != std::string::npos) {
      ADD_FAILURE() << "not a single data line: " << event;
    } else {
      // 6 is the length of "data: ".
      payloads.push_back(event.substr(6));
    }
    at = end + 2;
  }
  return payloads;
}

std::string streamed_text(const std::vector<std::string>& payloads) {
  std::string text;
  for (const std::string& payload : payloads) {
    const json chunk = json::parse(payload, nullptr, false);
    // Passes over "[DONE]", which does not parse as JSON, as well as error events and chunks whose
    // choices are empty.
    if (!chunk.is_object() || !chunk.contains("choices") || chunk["choices"].empty()) continue;
    const json& delta = chunk["choices"][0]["delta"];
    // A delta may carry no content, or null, and then adds nothing.
    if (delta.contains("content") && delta["content"].is_string())
      text += delta["content"].get<std::string>();
  }
  return text;
}

}  // namespace quorvex::test
