// What the listeners and connections of one HttpServer share. Internal to
// server/http: routes see only http_message.hpp and router.hpp.
#pragma once

#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "http/cors.hpp"
#include "http/http_server.hpp"

namespace quorvex::server {

namespace net = boost::asio;

// How a connection is told to stop; run on the connection's own executor.
struct ConnectionControl {
  std::function<void()> stop;   // stop once the current answer is out
  std::function<void()> sever;  // close now
};

struct Listener {
  Router router;
  net::ip::tcp::acceptor acceptor;
};

struct HttpServer::Core {
  explicit Core(TransportOptions options);

  TransportOptions options;
  CorsPolicy cors{{}};
  // The context is owned apart from the core: handlers still waiting in it
  // when the server goes (the accept loop, open connections) hold the core,
  // and ~HttpServer destroys the context alone so that they let go of it.
  std::unique_ptr<net::io_context> io_owner = std::make_unique<net::io_context>();
  net::io_context& io = *io_owner;
  std::optional<net::ssl::context> tls;
  std::vector<std::unique_ptr<Listener>> listeners;
  std::vector<CompletionHook> hooks;
  std::atomic<bool> stopping{false};

  // Open connections: per client address, and how to stop each.
  std::mutex mutex;
  std::condition_variable changed;  // a connection ended, or the stop began
  std::map<std::string, std::size_t> per_address;
  std::map<std::uint64_t, std::shared_ptr<ConnectionControl>> connections;
  std::uint64_t next_id = 0;

  // A connection's place, or nothing when its address (or the server) is full.
  std::optional<std::uint64_t> admit(const std::string& address,
                                     std::shared_ptr<ConnectionControl> control);
  void release(std::uint64_t id, const std::string& address);
  void report(const RequestRecord& record) const;
};

// Serves one accepted connection until it ends (connection.cpp).
void start_connection(const std::shared_ptr<HttpServer::Core>& core, const Listener& listener,
                      net::ip::tcp::socket socket);

// The same for one stream type, `peer` being the client's address; each is
// compiled on its own (connection_plain.cpp, connection_tls.cpp).
void start_plain_connection(const std::shared_ptr<HttpServer::Core>& core, const Listener& listener,
                            net::ip::tcp::socket socket, const std::string& peer);
void start_tls_connection(const std::shared_ptr<HttpServer::Core>& core, const Listener& listener,
                          net::ip::tcp::socket socket, const std::string& peer);

}  // namespace quorvex::server
