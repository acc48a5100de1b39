// Cross-origin access: the desktop client's page origin, the server's own
// origins and the development origins may call the services with the
// Content-Type and Authorization headers; every other origin gets no
// Access-Control-Allow-Origin header, so browsers refuse to hand it the answer.
#pragma once

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "http/http_message.hpp"

namespace quorvex::server {

extern const char* const kPageOrigin;  // "quorvex://localhost"

// The loopback origins of development mode (allowed only with --dev): pages (8001), accounts
// (5001), proxy (5002).
std::vector<std::string> development_origins();

class CorsPolicy {
 public:
  explicit CorsPolicy(const std::vector<std::string>& allowed_origins);

  bool allows(std::string_view origin) const;

  // Adds the CORS answer headers when the request's Origin is allowed.
  void add_headers(const Request& request, Response& response) const;

  // The answer to an OPTIONS preflight (204 when allowed, 403 without CORS headers otherwise).
  Response preflight(const Request& request) const;

 private:
  std::set<std::string, std::less<>> allowed_;
};

}  // namespace quorvex::server
