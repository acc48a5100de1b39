#include "http/http_server.hpp"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <iostream>

#include "http/json_response.hpp"

namespace quorvex::server {
namespace {

const char* error_text(int status) {
  switch (status) {
    case 400:
      return "请求格式错误";
    case 404:
      return "接口不存在";
    case 405:
      return "不支持的请求方法";
    case 413:
      return "请求内容过大";
    case 414:
      return "请求地址过长";
    case 429:
      return "请求过于频繁，请稍后再试";
    default:
      return status >= 500 ? "服务器内部错误，请稍后重试" : "请求失败";
  }
}

}  // namespace

std::unique_ptr<httplib::Server> make_http_server(const Settings& settings) {
  if (settings.tls_cert_file.empty()) return std::make_unique<httplib::Server>();
  auto https = std::make_unique<httplib::SSLServer>(settings.tls_cert_file.c_str(),
                                                    settings.tls_key_file.c_str());
  if (!https->is_valid()) {
    throw ListenError("cannot use the TLS certificate " + settings.tls_cert_file + " with key " +
                      settings.tls_key_file);
  }
  return https;
}

int bind_http_server(httplib::Server& http, const std::string& host, int port) {
  // httplib's default also sets SO_REUSEPORT, which would let a second server
  // share a port that is already taken instead of failing.
  auto listening_socket = std::make_shared<std::atomic<int>>(-1);
  http.set_socket_options([listening_socket](socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    // Answers go out as separate writes (headers, body); without this, Nagle's
    // algorithm holds the body back for the peer's delayed ACK, some 40 ms on
    // every kept-alive request. Accepted connections inherit the option.
    setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    listening_socket->store(sock);
  });
  errno = 0;
  const int bound =
      port == 0 ? http.bind_to_any_port(host) : (http.bind_to_port(host, port) ? port : -1);
  if (bound < 0) {
    const int error = errno;
    throw ListenError("cannot listen on " + host + ":" + std::to_string(port) +
                      (error != 0 ? std::string(": ") + std::strerror(error) : std::string()));
  }
  // A deeper accept queue than httplib's 5, for bursts of connections.
  if (const int sock = listening_socket->load(); sock >= 0) ::listen(sock, SOMAXCONN);
  return bound;
}

void configure_http_server(httplib::Server& http, const CorsPolicy& cors,
                           const ServerLimits& limits) {
  const int workers = limits.worker_threads;
  http.new_task_queue = [workers] { return new httplib::ThreadPool(static_cast<size_t>(workers)); };
  http.set_payload_max_length(limits.max_body_bytes);
  http.set_keep_alive_max_count(1000);

  http.set_pre_routing_handler(
      [&cors](const httplib::Request& request, httplib::Response& response) {
        if (request.method != "OPTIONS") return httplib::Server::HandlerResponse::Unhandled;
        cors.answer_preflight(request, response);
        return httplib::Server::HandlerResponse::Handled;
      });
  http.set_post_routing_handler(
      [&cors](const httplib::Request& request, httplib::Response& response) {
        cors.add_headers(request, response);
        if (!response.has_header("X-Content-Type-Options")) {
          response.set_header("X-Content-Type-Options", "nosniff");
        }
      });
  // Answers that no route wrote (unknown path, body over the ceiling, …).
  http.set_error_handler([](const httplib::Request& request, httplib::Response& response) {
    if (!response.body.empty() || response.status == 403) return;
    const char* text = error_text(response.status);
    if (request.path.starts_with("/api/")) {
      send_json(response, response.status,
                {{"success", false}, {"error", text}, {"message", text}});
    } else {
      response.set_content(text, "text/plain; charset=utf-8");
    }
  });
  http.set_exception_handler(
      [](const httplib::Request& request, httplib::Response& response, std::exception_ptr error) {
        try {
          std::rethrow_exception(error);
        } catch (const std::exception& e) {
          std::cerr << "quorvex-server: " << request.method << " " << request.path
                    << " failed: " << e.what() << "\n";
        } catch (...) {
          std::cerr << "quorvex-server: " << request.method << " " << request.path << " failed\n";
        }
        const char* text = error_text(500);
        send_json(response, 500, {{"success", false}, {"error", text}, {"message", text}});
      });
}

}  // namespace quorvex::server
