// The request and answer every route sees. The transport (server/http/core)
// fills a Request once its head and body are read and checked, and writes the
// Response back; no route needs to know how bytes reach the socket.
#pragma once

#include <any>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvex::server {

class ResponseStream;

// Header fields in the order received; names compare without regard to case.
class Headers {
 public:
  void add(std::string name, std::string value);
  // Replaces every field of that name.
  void set(std::string name, std::string value);
  void remove(std::string_view name);
  bool has(std::string_view name) const;
  // The first value of `name`, or "" when absent.
  std::string get(std::string_view name) const;
  std::size_t count(std::string_view name) const;
  const std::vector<std::pair<std::string, std::string>>& fields() const { return fields_; }

 private:
  std::vector<std::pair<std::string, std::string>> fields_;
};

struct Request {
  std::string method;  // "GET", "POST", … (HEAD is answered as GET without a body)
  std::string target;  // origin form as sent: "/path?query"
  std::string path;    // the target before "?", not decoded
  std::string query;   // after "?", not decoded
  std::string route;   // the matched route's pattern ("/api/proxy", "/*"); "" when none
  Headers headers;
  std::string body;
  std::string peer_address;  // the connected socket's address
  // What a route's admission step found before the body (the caller, say),
  // for its handler.
  std::any admission;

  std::string header(std::string_view name) const { return headers.get(name); }
  // The Content-Type's media type, lower case, without parameters.
  std::string media_type() const;
};

struct Response {
  int status = 200;
  Headers headers;
  std::string body;
  // Set for an answer written as it is produced (an event stream); `body` is
  // then unused and the answer goes out chunked.
  std::shared_ptr<ResponseStream> stream;
  // The connection ends after this answer (callers turned away, unread body).
  bool close = false;
  // For the completion hook: the account the request was made for, when known.
  std::optional<std::int64_t> user_id;

  void set_content(std::string content, std::string content_type);
};

// Hands the answer back to the transport. Call it exactly once, from any thread.
using Reply = std::function<void(Response)>;

// What the completion hook learns of every finished request.
struct RequestRecord {
  std::string method;
  std::string path;  // without the query
  int status = 0;
  std::uint64_t bytes_sent = 0;  // body bytes
  std::chrono::microseconds duration{0};
  std::string client_address;
  std::optional<std::int64_t> user_id;
  // The route's pattern, never the raw path ("/*" for the pages); "" when no
  // route matched. For grouping requests without one series per URL.
  std::string route;
};

using CompletionHook = std::function<void(const RequestRecord&)>;

}  // namespace quorvex::server
