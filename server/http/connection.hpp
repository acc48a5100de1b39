// The connection coroutine, for either stream type: read a request head under
// a deadline, check it strictly, find its route, read the body within that
// route's limit, run the handler where it belongs, write the answer (whole or
// streamed), repeat while the connection is kept alive. Every refusal of the
// framing closes the connection, so nothing after a bad request is ever read
// as a request. Internal to http/: connection.cpp picks the stream type, and
// each type's instantiation is compiled in a file of its own
// (connection_plain.cpp, connection_tls.cpp), so the two run side by side.
#pragma once

#include <array>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <chrono>
#include <iostream>

#include <sys/socket.h>

#include <cerrno>

#include "core/store_unavailable.hpp"
#include "http/blocking_pool.hpp"
#include "http/direct_chunks.hpp"
#include "http/error_answers.hpp"
#include "http/request_reading.hpp"
#include "http/response_stream.hpp"
#include "http/server_core.hpp"
#include "http/transport_limits.hpp"

namespace quorvex::server::connection_detail {

namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;
using error_code = boost::system::error_code;

// Where a connection stands, as its stop control needs to know. Lives on the
// connection's strand.
struct State {
  enum class Phase { waiting, working, streaming };
  Phase phase = Phase::waiting;
  bool stopping = false;
  std::shared_ptr<ResponseStream> stream;
  std::function<void()> cancel_io;
};

// Resumes a coroutine when a callback is called on some other thread.
template <typename T, typename Start>
net::awaitable<T> wait_for(Start start) {
  co_return co_await net::async_initiate<const net::use_awaitable_t<>, void(T)>(
      [start = std::move(start)](auto handler) mutable {
        auto shared = std::make_shared<decltype(handler)>(std::move(handler));
        auto called = std::make_shared<std::atomic<bool>>(false);
        start([shared, called](T value) {
          if (called->exchange(true)) return;
          auto executor = net::get_associated_executor(*shared);
          net::post(executor,
                    [shared, value = std::move(value)]() mutable { (*shared)(std::move(value)); });
        });
      },
      net::use_awaitable);
}

// `job`'s result, or nothing when it throws (said on stderr): whatever
// fails, the waiting connection resumes and answers.
template <typename T>
std::optional<T> attempt(const std::function<T()>& job, std::string_view what) {
  try {
    return job();
  } catch (const std::exception& e) {
    std::cerr << "quorvex-server: " << what << " failed: " << e.what() << "\n";
  } catch (...) {
    std::cerr << "quorvex-server: " << what << " failed\n";
  }
  return std::nullopt;
}

// Runs `job` on `pool` (or here, when null) and yields its result; a full
// pool or a job that throws gives nothing.
template <typename T>
net::awaitable<std::optional<T>> run_on(BlockingPool* pool, std::function<T()> job,
                                        std::string_view what) {
  if (pool == nullptr) co_return attempt(job, what);
  co_return co_await wait_for<std::optional<T>>([pool, job, what](auto done) {
    if (!pool->try_post([job, done, what] { done(attempt(job, what)); })) done(std::nullopt);
  });
}

// The answer for a handler that threw: 503 when the database could not be
// reached (the request may succeed later), 500 otherwise.
inline Response failure_answer(const Request& request, const std::exception& e) {
  std::cerr << "quorvex-server: " << request.method << " " << request.path
            << " failed: " << e.what() << "\n";
  if (dynamic_cast<const StoreUnavailable*>(&e) != nullptr) return busy_answer(request.path);
  return error_answer(request.path, 500);
}

template <typename Stream>
class Connection : public std::enable_shared_from_this<Connection<Stream>> {
 public:
  Connection(std::shared_ptr<HttpServer::Core> core, const Listener& listener, Stream stream,
             std::string peer)
      : core_(std::move(core)),
        listener_(listener),
        stream_(std::move(stream)),
        peer_(std::move(peer)) {}

  net::awaitable<void> serve(std::uint64_t id) {
    try {
      co_await handshake();
      bool first = true;
      while (!state_.stopping && co_await serve_one(first)) first = false;
    } catch (const std::exception&) {
      // The peer went away or broke the protocol: nothing more to say to it.
    }
    co_await close();
    core_->release(id, peer_);
  }

  std::shared_ptr<ConnectionControl> control() {
    auto control = std::make_shared<ConnectionControl>();
    std::weak_ptr<Connection> self = this->shared_from_this();
    auto executor = stream_.get_executor();
    control->stop = [self, executor] {
      net::post(executor, [self] {
        if (auto connection = self.lock()) connection->on_stop();
      });
    };
    control->sever = [self, executor] {
      net::post(executor, [self] {
        if (auto connection = self.lock()) connection->socket().cancel();
      });
    };
    return control;
  }

  net::any_io_executor executor() { return socket().get_executor(); }

 private:
  beast::tcp_stream& socket() { return beast::get_lowest_layer(stream_); }
  const TransportLimits& limits() const { return core_->options.limits; }

  void on_stop() {
    state_.stopping = true;
    if (state_.phase == State::Phase::waiting) socket().cancel();
    if (state_.phase == State::Phase::streaming && state_.stream) state_.stream->stop();
  }

  net::awaitable<void> handshake() {
    if constexpr (!std::is_same_v<Stream, beast::tcp_stream>) {
      socket().expires_after(limits().header_timeout);
      co_await stream_.async_handshake(net::ssl::stream_base::server, net::use_awaitable);
    }
  }

  net::awaitable<void> close() {
    error_code ignored;
    if constexpr (!std::is_same_v<Stream, beast::tcp_stream>) {
      socket().expires_after(std::chrono::seconds(1));
      co_await stream_.async_shutdown(net::redirect_error(net::use_awaitable, ignored));
    }
    socket().socket().shutdown(tcp::socket::shutdown_send, ignored);
    if (drain_before_close_) co_await drain();
    socket().close();
  }

  // Reads and drops what the client still sends, within bounds.
  net::awaitable<void> drain() {
    std::array<char, 16 * 1024> sink;
    std::size_t dropped = 0;
    socket().expires_after(kDrainTime);
    while (dropped < kMaxDrainBytes) {
      error_code error;
      const std::size_t got = co_await socket().async_read_some(
          net::buffer(sink), net::redirect_error(net::use_awaitable, error));
      if (error) break;
      dropped += got;
    }
  }

  // One request and its answer; false when the connection must end.
  net::awaitable<bool> serve_one(bool first) {
    RequestParser parser;
    bound_head(parser);
    state_.phase = State::Phase::waiting;
    socket().expires_after(first ? limits().header_timeout : limits().idle_timeout);
    error_code error;
    co_await http::async_read_header(stream_, buffer_, parser,
                                     net::redirect_error(net::use_awaitable, error));
    const auto started = Clock::now();
    state_.phase = State::Phase::working;
    Request request;
    request.peer_address = peer_;
    const HeadVerdict head = judge_head(error, parser, request);
    if (head.outcome == HeadVerdict::Outcome::ended) co_return false;
    if (head.outcome == HeadVerdict::Outcome::refused) {
      co_await refuse(request, head.status, started);
      co_return false;
    }

    if (request.method == "OPTIONS") {
      Response answer = core_->cors.preflight(request);
      co_return co_await send(request, std::move(answer), started, parser.keep_alive());
    }
    const RouteMatch match = listener_.router.find(request.method, request.path);
    const bool has_body = !parser.is_done();
    if (match.route == nullptr) {
      drain_before_close_ = has_body;
      Response answer = error_answer(request.path, match.allowed.empty() ? 404 : 405);
      if (!match.allowed.empty()) answer.headers.set("Allow", match.allowed + ", OPTIONS");
      answer.close = has_body;
      co_return co_await send(request, std::move(answer), started, parser.keep_alive());
    }
    const Route& route = *match.route;
    request.route = route.prefix ? route.path + "*" : route.path;
    drain_before_close_ = has_body;  // until the body is read
    if (announced_too_large(parser, route.max_body)) {
      co_await refuse(request, 413, started, &route);
      co_return false;
    }
    if (route.admit) {
      // A full pool, or an admission that failed (the database is down), is
      // 503: the caller may come back, and the connection's place is freed.
      auto admitted = co_await run_on<std::optional<Response>>(
          route.pool, [&route, &request] { return route.admit(request); }, "admission");
      if (!admitted) {
        co_await refuse(request, 503, started);
        co_return false;
      }
      if (*admitted) {
        (*admitted)->close = (*admitted)->close || has_body;
        co_return co_await send(request, std::move(**admitted), started, parser.keep_alive());
      }
    }
    if (has_body) {
      if (!co_await continue_if_expected(request)) co_return false;
      parser.body_limit(route.max_body);
      socket().expires_after(limits().body_timeout);
      co_await http::async_read(stream_, buffer_, parser,
                                net::redirect_error(net::use_awaitable, error));
      const BodyVerdict body =
          judge_body(error, {static_cast<const char*>(buffer_.data().data()), buffer_.size()});
      if (body.outcome == BodyVerdict::Outcome::refused) {
        co_await refuse(request, body.status, started, body.status == 413 ? &route : nullptr);
        co_return false;
      }
      if (body.outcome == BodyVerdict::Outcome::dropped) co_return false;
      request.body = std::move(parser.get().body());
      drain_before_close_ = false;
    }
    auto answer = co_await wait_for<Response>([&route, &request](const Reply& reply) {
      auto run = [&route, &request, reply] {
        try {
          route.handle(request, reply);
        } catch (const std::exception& e) {
          reply(failure_answer(request, e));
        } catch (...) {
          reply(error_answer(request.path, 500));
        }
      };
      if (route.pool == nullptr) {
        run();
      } else if (!route.pool->try_post(run)) {
        reply(busy_answer(request.path));
      }
    });
    co_return co_await send(request, std::move(answer), started, parser.keep_alive());
  }

  // Expect: 100-continue is answered before the body is read; anything else is 417.
  net::awaitable<bool> continue_if_expected(const Request& request) {
    const std::string expect = request.header("Expect");
    if (expect.empty()) co_return true;
    if (!beast::iequals(expect, "100-continue")) {
      co_await refuse(request, 417, Clock::now());
      co_return false;
    }
    http::response<http::empty_body> go_on{http::status::continue_, 11};
    socket().expires_after(limits().write_timeout);
    co_await http::async_write(stream_, go_on, net::use_awaitable);
    co_return true;
  }

  net::awaitable<void> refuse(const Request& request, int status, Clock::time_point started,
                              const Route* route = nullptr) {
    Response answer = route && route->refusal ? route->refusal(status)
                      : status == 503         ? busy_answer(request.path)
                                              : error_answer(request.path, status);
    answer.close = true;
    co_await send(request, std::move(answer), started, false);
  }

  void finish_headers(const Request& request, Response& answer) {
    core_->cors.add_headers(request, answer);
    if (!answer.headers.has("X-Content-Type-Options")) {
      answer.headers.set("X-Content-Type-Options", "nosniff");
    }
  }

  template <typename Message>
  void copy_headers(const Response& answer, Message& message, bool keep_alive) {
    for (const auto& [name, value] : answer.headers.fields()) message.insert(name, value);
    message.keep_alive(keep_alive);
  }

  // Writes the answer; true when the connection may carry another request.
  net::awaitable<bool> send(const Request& request, Response answer, Clock::time_point started,
                            bool keep_alive) {
    keep_alive = keep_alive && !answer.close && !state_.stopping;
    finish_headers(request, answer);
    RequestRecord record{request.method, request.path,   answer.status, 0, {},
                         peer_,          answer.user_id, request.route};
    bool ok = true;
    if (answer.stream) {
      ok = co_await send_stream(answer, keep_alive, record);
    } else {
      http::response<http::string_body> message{static_cast<http::status>(answer.status), 11};
      copy_headers(answer, message, keep_alive);
      record.bytes_sent = answer.body.size();
      if (request.method == "HEAD") {
        message.set(http::field::content_length, std::to_string(answer.body.size()));
      } else {
        message.body() = std::move(answer.body);
        message.prepare_payload();
      }
      socket().expires_after(limits().write_timeout);
      error_code error;
      co_await http::async_write(stream_, message, net::redirect_error(net::use_awaitable, error));
      ok = !error;
    }
    record.duration = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - started);
    if (request.method.empty()) record.method = "-";
    core_->report(record);
    co_return ok&& keep_alive;
  }

  class Unparks {
   public:
    explicit Unparks(ResponseStream& stream) : stream_(stream) {}
    Unparks(const Unparks&) = delete;
    Unparks& operator=(const Unparks&) = delete;
    ~Unparks() { stream_.unpark(); }

   private:
    ResponseStream& stream_;
  };

  // Writes pieces as the producer hands them over. A broken answer ends
  // without the closing chunk, so the page cannot take it for complete.
  net::awaitable<bool> send_stream(Response& answer, bool keep_alive, RequestRecord& record) {
    const std::shared_ptr<ResponseStream> stream = answer.stream;
    struct Wake {
      explicit Wake(const net::any_io_executor& executor) : timer(executor) {}
      net::steady_timer timer;
      bool pending = false;
      bool hung_up = false;
    };
    auto wake = std::make_shared<Wake>(stream_.get_executor());
    stream->set_waker([wake, executor = stream_.get_executor()] {
      net::post(executor, [wake] {
        wake->pending = true;
        wake->timer.cancel();
      });
    });
    state_.stream = stream;
    state_.phase = State::Phase::streaming;
    if (state_.stopping) stream->stop();
    watch_for_hang_up(stream, wake);

    http::response<http::empty_body> message{static_cast<http::status>(answer.status), 11};
    copy_headers(answer, message, keep_alive);
    message.chunked(true);
    http::response_serializer<http::empty_body> serializer{message};
    error_code error;
    socket().expires_after(limits().write_timeout);
    co_await http::async_write_header(stream_, serializer,
                                      net::redirect_error(net::use_awaitable, error));
    // On a plain connection, a piece that comes while this waits goes out from
    // the producer's thread (see ResponseStream::park).
    std::shared_ptr<DirectChunks> direct;
    if constexpr (std::is_same_v<Stream, beast::tcp_stream>) {
      direct = std::make_shared<DirectChunks>(socket().socket().native_handle());
    }
    bool complete = false;
    while (!error) {
      if (direct) {
        // What the socket did not take from the producer, already framed.
        const std::string unsent = direct->take_unsent();
        if (!unsent.empty()) {
          socket().expires_after(limits().write_timeout);
          co_await net::async_write(stream_, net::buffer(unsent),
                                    net::redirect_error(net::use_awaitable, error));
          continue;
        }
      }
      std::string pieces;
      const ResponseStream::End end = stream->take(pieces);
      if (!pieces.empty()) {
        record.bytes_sent += pieces.size();
        socket().expires_after(limits().write_timeout);
        co_await net::async_write(stream_, http::make_chunk(net::buffer(pieces)),
                                  net::redirect_error(net::use_awaitable, error));
        continue;  // more may have come meanwhile
      }
      if (end != ResponseStream::End::open) {
        complete = end == ResponseStream::End::complete;
        break;
      }
      if (!wake->pending) {
        if (direct &&
            !stream->park([direct](std::string_view piece) { return direct->send(piece); })) {
          continue;  // a piece came meanwhile
        }
        // Unparked however this wait ends, before the socket is used again
        // or closed (also when the coroutine is destroyed while it waits).
        const Unparks unparks{*stream};
        wake->timer.expires_at(net::steady_timer::time_point::max());
        error_code ignored;
        socket().expires_never();
        co_await wake->timer.async_wait(net::redirect_error(net::use_awaitable, ignored));
      }
      wake->pending = false;
      if (wake->hung_up) error = net::error::connection_reset;
    }
    if (direct) record.bytes_sent += direct->piece_bytes();
    if (error) stream->cancel();  // the page is gone: the producer stops
    stream->set_waker({});
    watching_ = false;
    socket().socket().cancel();  // ends the hang-up watch; no other operation is pending
    state_.stream.reset();
    if (error || !complete) co_return false;
    socket().expires_after(limits().write_timeout);
    co_await net::async_write(stream_, http::make_chunk_last(),
                              net::redirect_error(net::use_awaitable, error));
    co_return !error && keep_alive;
  }

  // While a stream waits for its producer, a page that closes its connection
  // is noticed at once (not only at the next write), so the producer can stop
  // (the provider request is cancelled). Data from the page (a pipelined
  // request) ends the watch: it is read after the stream.
  template <typename Wake>
  void watch_for_hang_up(const std::shared_ptr<ResponseStream>& stream,
                         const std::shared_ptr<Wake>& wake) {
    if constexpr (std::is_same_v<Stream, beast::tcp_stream>) {
      watching_ = true;
      auto self = this->shared_from_this();
      socket().socket().async_wait(
          tcp::socket::wait_read, [self, stream, wake](const error_code& error) {
            if (error || !self->watching_) return;
            char byte = 0;
            const ssize_t peeked =
                ::recv(self->socket().socket().native_handle(), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
            if (peeked > 0) return;  // a pipelined request: read after the stream
            if (peeked < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
              self->watch_for_hang_up(stream, wake);  // woken for nothing: watch on
              return;
            }
            wake->hung_up = true;
            wake->pending = true;
            wake->timer.cancel();
            stream->cancel();
          });
    }
  }

  std::shared_ptr<HttpServer::Core> core_;
  const Listener& listener_;
  Stream stream_;
  std::string peer_;
  // Bounded, so that no part of a request that never ends can grow it.
  beast::flat_buffer buffer_{kMaxUnreadRequestBytes};
  State state_;
  bool drain_before_close_ = false;  // a refused request's body is still coming
  bool watching_ = false;            // a hang-up watch is pending
};

// Admits the connection (or drops it when the server or its address is full)
// and runs it on its stream's executor.
template <typename Stream>
void spawn(const std::shared_ptr<HttpServer::Core>& core, const Listener& listener, Stream stream,
           const std::string& peer) {
  auto connection = std::make_shared<Connection<Stream>>(core, listener, std::move(stream), peer);
  const std::optional<std::uint64_t> id = core->admit(peer, connection->control());
  if (!id) return;  // full: the socket closes as the connection goes
  net::co_spawn(connection->executor(), connection->serve(*id),
                [connection](const std::exception_ptr&) {});
}

}  // namespace quorvex::server::connection_detail
