/*
 * Opens the listening sockets, accepts connections on a pool of threads and winds everything down
 * on stop. The accept loops, the connections and the stopping thread share one Core, whose mutex
 * guards the connection table and the per-address counts. Call listen() first, then set the
 * routes, policy and hooks, and only then run(), which blocks until stop() is called. A stop
 * closes the acceptors, tells each open connection to finish and lets the loop end once the table
 * is empty or the grace time is over.
 */
#include "http/http_server.hpp"

#include <sys/resource.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <chrono>
#include <iostream>
#include <thread>

#include "core/usable_cores.hpp"
#include "http/server_core.hpp"

namespace quorvex::server {
namespace {

using tcp = net::ip::tcp;

// Each connection needs a descriptor (two for a stream: page and provider).
void raise_descriptor_limit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
  const rlim_t wanted = 2 * kMaxConnections + 1024;
  if (limit.rlim_cur >= wanted) return;
  // Only the soft limit moves, and never above the hard one: with a hard limit of 4096 and more
  // wanted, it becomes 4096. A failure is ignored and the server runs with the limit it has.
  limit.rlim_cur = std::min<rlim_t>(wanted, limit.rlim_max);
  setrlimit(RLIMIT_NOFILE, &limit);
}

net::ssl::context make_tls_context(const TlsFiles& files) {
  net::ssl::context context(net::ssl::context::tls_server);
  context.set_options(net::ssl::context::default_workarounds | net::ssl::context::no_sslv2 |
                      net::ssl::context::no_sslv3 | net::ssl::context::no_tlsv1 |
                      net::ssl::context::no_tlsv1_1 | net::ssl::context::single_dh_use);
  boost::system::error_code error;
  context.use_certificate_chain_file(files.cert_file, error);
  // The key is read only after the certificate loaded, so error keeps the first failure.
  if (!error) context.use_private_key_file(files.key_file, net::ssl::context::pem, error);
  if (error) {
    throw ListenError("cannot use the TLS certificate " + files.cert_file + " with key " +
                      files.key_file);
  }
  return context;
}

// The loop holds the core by shared_ptr, which also keeps listener valid, as the core owns it.
net::awaitable<void> accept_loop(std::shared_ptr<HttpServer::Core> core, Listener& listener) {
  for (;;) {
    boost::system::error_code error;
    // Each accepted socket gets a strand of its own, so one connection's handlers never overlap
    // although several threads run the loop.
    tcp::socket socket = co_await listener.acceptor.async_accept(
        net::make_strand(core->io), net::redirect_error(net::use_awaitable, error));
    // Checked before error: closing the acceptor also ends the accept with an error, which would
    // otherwise lead to a pause and another try.
    if (core->stopping || !listener.acceptor.is_open()) co_return;
    if (error) {
      // Out of descriptors, say: wait a moment instead of spinning.
      if (error != net::error::connection_aborted) {
        net::steady_timer pause(core->io, std::chrono::milliseconds(50));
        co_await pause.async_wait(net::use_awaitable);
      }
      continue;
    }
    start_connection(core, listener, std::move(socket));
  }
}

}  // namespace

HttpServer::Core::Core(TransportOptions options_in) : options(std::move(options_in)) {
  if (!options.tls.cert_file.empty()) tls.emplace(make_tls_context(options.tls));
}

std::optional<std::uint64_t> HttpServer::Core::admit(const std::string& address,
                                                     std::shared_ptr<ConnectionControl> control) {
  // The check and the insertion share one lock with the setting of stopping in stop(). A
  // connection is therefore either refused here or already in the table when stop() collects it.
  std::lock_guard lock(mutex);
  if (stopping || connections.size() >= kMaxConnections) return std::nullopt;
  std::size_t& open = per_address[address];
  // The limit per address is skipped with trust_forwarded_for, since clients behind a proxy share
  // its address. With a limit of 2, the third connection is refused and the count stays 2.
  if (!options.trust_forwarded_for && open >= options.limits.max_connections_per_address) {
    // Looking the address up created a zero entry; a refusal must not leave it behind.
    if (open == 0) per_address.erase(address);
    return std::nullopt;
  }
  ++open;
  const std::uint64_t id = next_id++;
  connections.emplace(id, std::move(control));
  return id;
}

// Must be called once for each admitted id, with the address given to admit(), or the counts
// drift. Entries that reach zero are erased, so the map holds only addresses with open
// connections.
void HttpServer::Core::release(std::uint64_t id, const std::string& address) {
  std::lock_guard lock(mutex);
  connections.erase(id);
  if (const auto it = per_address.find(address); it != per_address.end() && --it->second == 0) {
    per_address.erase(it);
  }
  // Wakes the stopping thread in run(), which waits for the table to become empty.
  changed.notify_all();
}

// Runs on the threads of the loop without a lock, so hooks can be called at the same time for
// different requests, and the list must not change while the server runs.
void HttpServer::Core::report(const RequestRecord& record) const {
  for (const CompletionHook& hook : hooks) {
    try {
      hook(record);
    } catch (...) {
      // A hook's failure must not cost the request or the connection.
    }
  }
}

HttpServer::HttpServer(TransportOptions options)
    : core_(std::make_shared<Core>(std::move(options))) {
  raise_descriptor_limit();
}

HttpServer::~HttpServer() {
  // A destructor must not throw; should stopping the connections fail (out of
  // memory), stopping the loop below still ends them.
  try {
    stop();
  } catch (...) {
  }
  core_->io.stop();
  // Destroying the context drops its waiting handlers and with them their
  // references to the core, which goes with the last of them.
  std::unique_ptr<net::io_context> io = std::move(core_->io_owner);
  // The core goes while the context still exists, because its acceptors must not outlive it. If a
  // waiting handler still holds the core, destroying the context releases it.
  core_.reset();
  io.reset();
}

int HttpServer::listen(const std::string& host, int port) {
  boost::system::error_code error;
  // make_address only parses numeric addresses and resolves no names, hence the mapping of
  // "localhost"; another host name ends in ListenError.
  const net::ip::address address =
      net::ip::make_address(host == "localhost" ? "127.0.0.1" : host, error);
  if (error)
    throw ListenError("cannot listen on " + host + ":" + std::to_string(port) + ": bad address");
  const tcp::endpoint endpoint(address, static_cast<unsigned short>(port));
  auto listener = std::make_unique<Listener>(Listener{Router(), tcp::acceptor(core_->io)});
  tcp::acceptor& acceptor = listener->acceptor;
  acceptor.open(endpoint.protocol(), error);
  // SO_REUSEADDR (not SO_REUSEPORT): a restarted server gets its port back at
  // once, while a port another process holds still fails.
  if (!error) acceptor.set_option(tcp::acceptor::reuse_address(true), error);
  if (!error) acceptor.bind(endpoint, error);
  if (!error) acceptor.listen(net::socket_base::max_listen_connections, error);
  if (error) {
    throw ListenError("cannot listen on " + host + ":" + std::to_string(port) + ": " +
                      error.message());
  }
  // Asked of the socket, since port 0 lets the system choose a free one.
  const int bound = acceptor.local_endpoint().port();
  core_->listeners.push_back(std::move(listener));
  return bound;
}

void HttpServer::set_routes(std::size_t listener, Router router) {
  // The index counts successful listen() calls from 0; at() throws std::out_of_range for an
  // unknown one. Connections read the router without a lock and keep pointers to its routes, so it
  // must be in place before run().
  core_->listeners.at(listener)->router = std::move(router);
}

void HttpServer::set_cors_policy(CorsPolicy cors) { core_->cors = std::move(cors); }

void HttpServer::add_completion_hook(CompletionHook hook) {
  core_->hooks.push_back(std::move(hook));
}

void HttpServer::run() {
  for (const std::unique_ptr<Listener>& listener : core_->listeners) {
    net::co_spawn(core_->io, accept_loop(core_, *listener), net::detached);
  }
  std::size_t threads = core_->options.io_threads;
  // Zero means one thread per usable core but at least two: 1 core gives 2 threads, 8 give 8.
  if (threads == 0) threads = std::max<std::size_t>(2, usable_cores());
  // Keeps io.run() from returning while the loop has nothing to do.
  auto guard = net::make_work_guard(core_->io);
  std::vector<std::thread> workers;
  // Counting starts at 1 because the calling thread runs the loop as well: 4 threads are 3 workers
  // and this one.
  for (std::size_t i = 1; i < threads; ++i) workers.emplace_back([this] { core_->io.run(); });

  // This thread waits for the stop, gives open answers their grace, then ends.
  std::thread stopper([this, &guard] {
    std::unique_lock lock(core_->mutex);
    // If stop() came before run(), the condition already holds and the wait ends at once.
    core_->changed.wait(lock, [this] { return core_->stopping.load(); });
    const auto deadline = std::chrono::steady_clock::now() + core_->options.limits.stop_grace;
    core_->changed.wait_until(lock, deadline, [this] { return core_->connections.empty(); });
    lock.unlock();
    guard.reset();
    // Ends io.run() on every thread, even with connections still open after the grace time; their
    // suspended coroutines go with the context.
    core_->io.stop();
  });
  core_->io.run();
  for (std::thread& worker : workers) worker.join();
  stopper.join();
}

void HttpServer::stop() {
  {
    std::lock_guard lock(core_->mutex);
    // Only the first call does the work. Setting the flag under the mutex keeps the stopping
    // thread from missing the wake-up between its check and its wait.
    if (core_->stopping.exchange(true)) return;
  }
  core_->changed.notify_all();
  net::post(core_->io, [core = core_] {
    for (const std::unique_ptr<Listener>& listener : core->listeners) {
      boost::system::error_code ignored;
      listener->acceptor.close(ignored);
    }
  });
  // The controls are copied so that they are called without the mutex, which admit() and release()
  // need; the shared pointers keep them alive if a connection ends meanwhile.
  std::vector<std::shared_ptr<ConnectionControl>> open;
  {
    std::lock_guard lock(core_->mutex);
    for (const auto& [id, control] : core_->connections) open.push_back(control);
  }
  for (const auto& control : open) control->stop();
}

}  // namespace quorvex::server
