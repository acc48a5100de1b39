/*
 * Decides which web origins may read the server's answers and writes the matching headers. The
 * allowed set is filled once, in the constructor; allows() is the single test against it, used by
 * preflight() for the browser's advance question and by add_headers() for the answers themselves.
 */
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

void CorsPolicy::add_headers(const Request& request, Response& response) const {
  // Runs for every answer, also ones that already carry the headers.
  // The answer depends on the Origin header, also for caches in between.
  if (!response.headers.has("Vary")) response.headers.set("Vary", "Origin");
  const std::string origin = request.header("Origin");
  if (origin.empty() || !allows(origin) || response.headers.has("Access-Control-Allow-Origin")) {
    return;
  }
  response.headers.set("Access-Control-Allow-Origin", origin);
  // Scripts on another origin cannot read Retry-After unless it is exposed here.
  response.headers.set("Access-Control-Expose-Headers", "Retry-After");
}

Response CorsPolicy::preflight(const Request& request) const {
  Response response;
  const std::string origin = request.header("Origin");
  if (origin.empty() || !allows(origin)) {
    response.status = 403;
    // add_headers() is not reached on this path, so Vary is set here.
    response.headers.set("Vary", "Origin");
    return response;
  }
  response.status = 204;
  add_headers(request, response);
  response.headers.set("Access-Control-Allow-Methods", "GET, POST, OPTIONS");
  response.headers.set("Access-Control-Allow-Headers", "Content-Type, Authorization");
  response.headers.set("Access-Control-Max-Age", "600");
  // Chromium asks before a public page may reach a loopback server.
  if (request.header("Access-Control-Request-Private-Network") == "true") {
    response.headers.set("Access-Control-Allow-Private-Network", "true");
  }
  return response;
}

}  // namespace quorvex::server
