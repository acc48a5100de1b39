#include "http/cors.hpp"

namespace quorvex::server {

const char* const kPageOrigin = "quorvex://localhost";

std::vector<std::string> development_origins() {
  std::vector<std::string> origins;
  for (const char* host : {"127.0.0.1", "localhost"}) {
    for (const char* port : {"8001", "5001", "5002"}) {
      origins.push_back(std::string("http://") + host + ":" + port);
    }
  }
  return origins;
}

CorsPolicy::CorsPolicy(const std::vector<std::string>& allowed_origins)
    : allowed_(allowed_origins.begin(), allowed_origins.end()) {
  allowed_.insert(kPageOrigin);
}

bool CorsPolicy::allows(std::string_view origin) const { return allowed_.contains(origin); }

void CorsPolicy::add_headers(const httplib::Request& request, httplib::Response& response) const {
  // Runs for every answer, also ones that already carry the headers.
  // The answer depends on the Origin header, also for caches in between.
  if (!response.has_header("Vary")) response.set_header("Vary", "Origin");
  const std::string origin = request.get_header_value("Origin");
  if (origin.empty() || !allows(origin) || response.has_header("Access-Control-Allow-Origin")) {
    return;
  }
  response.set_header("Access-Control-Allow-Origin", origin);
  response.set_header("Access-Control-Expose-Headers", "Retry-After");
}

void CorsPolicy::answer_preflight(const httplib::Request& request,
                                  httplib::Response& response) const {
  const std::string origin = request.get_header_value("Origin");
  if (origin.empty() || !allows(origin)) {
    response.status = 403;
    response.set_header("Vary", "Origin");
    return;
  }
  response.status = 204;
  add_headers(request, response);
  response.set_header("Access-Control-Allow-Methods", "GET, POST, OPTIONS");
  response.set_header("Access-Control-Allow-Headers", "Content-Type, Authorization");
  response.set_header("Access-Control-Max-Age", "600");
  // Chromium asks before a public page may reach a loopback server.
  if (request.get_header_value("Access-Control-Request-Private-Network") == "true") {
    response.set_header("Access-Control-Allow-Private-Network", "true");
  }
}

}  // namespace quorvex::server
