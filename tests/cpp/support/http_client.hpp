// A plain HTTP/1.1 client for the tests and benchmarks (Boost.Beast, one
// connection per call, HTTPS without certificate checks for test certificates).
// It reports what came as it came: a body cut short is `complete == false`.
#pragma once

#include <strings.h>
#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace quorvex::testing {

struct NameLess {
  bool operator()(const std::string& a, const std::string& b) const {
    return strcasecmp(a.c_str(), b.c_str()) < 0;
  }
};
using Headers = std::multimap<std::string, std::string, NameLess>;
using Params = std::multimap<std::string, std::string>;

// One part of a multipart/form-data body; a file when `filename` is set.
struct FilePart {
  std::string name;
  std::string content;
  std::string filename;
  std::string content_type;
};

struct ClientAnswer {
  int status = 0;  // 0: no answer at all
  Headers headers;
  std::string body;       // de-chunked, as far as it came
  bool complete = false;  // the whole answer arrived
};

struct ClientRequest {
  std::string method = "GET";
  std::string path = "/";
  Headers headers;
  std::string body;
  std::string content_type;  // sets Content-Type when not empty
  // Sees the body so far after every read; false hangs up.
  std::function<bool(const std::string&)> keep_reading;
};

class HttpClient {
 public:
  HttpClient(std::string host, int port, bool tls = false);
  void set_timeout(std::chrono::milliseconds timeout) { timeout_ = timeout; }

  ClientAnswer send(const ClientRequest& request) const;
  ClientAnswer get(const std::string& path, const Headers& headers = {}) const;
  ClientAnswer options(const std::string& path, const Headers& headers = {}) const;
  ClientAnswer post(const std::string& path, const Headers& headers, const std::string& body,
                    const std::string& content_type) const;
  ClientAnswer post_multipart(const std::string& path, const Headers& headers,
                              const std::vector<FilePart>& parts) const;
  ClientAnswer post_form(const std::string& path, const Params& fields) const;

 private:
  std::string host_;
  int port_;
  bool tls_;
  std::chrono::milliseconds timeout_{60'000};
};

}  // namespace quorvex::testing
