// Requests to the routes under test, and readers for their answers.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/http_client.hpp"

namespace quorvex::test {

struct HttpAnswer {
  int status = 0;
  quorvex::testing::Headers headers;
  std::string body;       // after de-chunking, exactly as sent
  bool complete = false;  // the transfer ended properly (closing chunk seen)
  std::string header(const std::string& name) const;
};

// POSTs `body` to 127.0.0.1:`port`. `token` becomes "Authorization: Bearer
// <token>" unless empty. `keep_reading` sees the body so far after every
// read; returning false hangs up.
HttpAnswer post(int port, const std::string& path, const std::string& body,
                const std::string& token, const std::string& content_type = "application/json",
                const std::function<bool(const std::string&)>& keep_reading = {});

// A chat request body as the pages build it.
nlohmann::json chat_body(const std::string& type, const std::string& model,
                         const std::string& question, bool stream);

// The payloads of a server-sent-event body. Fails the test unless every event
// is exactly one "data: " line followed by one blank line, LF line ends only.
std::vector<std::string> sse_payloads(const std::string& body);

// The text the pages would show: every choices[0].delta.content joined.
std::string streamed_text(const std::vector<std::string>& payloads);

}  // namespace quorvex::test
