// Admissions and handlers that throw, against the transport itself: every
// such request is answered (503 when the failure says the database is away,
// 500 otherwise) and its connection's place among its address's is given
// back, so that failures, however many, never lock an address out.
#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

#include "core/store_unavailable.hpp"
#include "http/blocking_pool.hpp"
#include "http/http_server.hpp"
#include "support/raw_http.hpp"

namespace quorvex::server::testing {
namespace {

constexpr std::size_t kPlacesPerAddress = 4;

struct DatabaseAway : std::runtime_error, StoreUnavailable {
  DatabaseAway() : std::runtime_error("the database does not answer") {}
};

class FailingServer {
 public:
  FailingServer() : http_(options()), pool_("test", 2, 16) {
    Router router;
    const auto add = [&router](const char* path, BlockingPool* pool, auto admit, auto handle) {
      Route route;
      route.method = "POST";
      route.path = path;
      route.max_body = 1024;
      route.pool = pool;
      route.admit = admit;
      route.handle = answer_with(handle);
      router.add(std::move(route));
    };
    const auto admit_none = [](Request&) { return std::optional<Response>(); };
    const auto throw_away = [](Request&) -> std::optional<Response> { throw DatabaseAway(); };
    const auto throw_plain = [](Request&) -> std::optional<Response> {
      throw std::logic_error("broken");
    };
    const auto answer_ok = [](const Request&) {
      Response response;
      response.set_content("ok", "text/plain");
      return response;
    };
    add("/admission-away", &pool_, throw_away, answer_ok);
    add("/admission-broken", &pool_, throw_plain, answer_ok);
    add("/admission-here", nullptr, throw_plain, answer_ok);
    add("/handler-away", &pool_, admit_none,
        [](const Request&) -> Response { throw DatabaseAway(); });
    add("/handler-broken", &pool_, admit_none,
        [](const Request&) -> Response { throw std::logic_error("broken"); });
    add("/fine", &pool_, admit_none, answer_ok);
    port_ = http_.listen("127.0.0.1", 0);
    http_.set_routes(0, std::move(router));
    thread_ = std::thread([this] { http_.run(); });
  }
  ~FailingServer() {
    http_.stop();
    thread_.join();
  }
  int port() const { return port_; }

 private:
  static TransportOptions options() {
    TransportOptions options;
    options.limits.max_connections_per_address = kPlacesPerAddress;
    options.io_threads = 2;
    return options;
  }
  HttpServer http_;
  BlockingPool pool_;
  int port_ = 0;
  std::thread thread_;
};

TEST(FailingHandlers, EveryFailureIsAnsweredAndGivesItsPlaceBack) {
  FailingServer server;
  const struct {
    const char* path;
    int status;
  } cases[] = {
      {"/admission-away", 503}, {"/admission-broken", 503}, {"/admission-here", 503},
      {"/handler-away", 503},   {"/handler-broken", 500},
  };
  for (const auto& failing : cases) {
    SCOPED_TRACE(failing.path);
    // Many times the address's places, one connection after another.
    for (std::size_t i = 0; i < 3 * kPlacesPerAddress; ++i) {
      RawConnection connection(server.port(), "127.0.0.3");
      ASSERT_TRUE(connection.send(std::string("POST ") + failing.path +
                                  " HTTP/1.1\r\nHost: x\r\nContent-Length: 2\r\n\r\n{}"));
      const auto answer = connection.read_answer(5s);
      ASSERT_TRUE(answer.has_value()) << "no answer to request " << i;
      EXPECT_EQ(answer->status, failing.status);
      if (failing.status == 503) {  // braces: EXPECT_* ends in an if/else of its own
        EXPECT_FALSE(answer->header("retry-after").empty());
      }
    }
  }
  // The address still gets served: every place came back.
  RawConnection after(server.port(), "127.0.0.3");
  ASSERT_TRUE(after.send("POST /fine HTTP/1.1\r\nHost: x\r\nContent-Length: 2\r\n\r\n{}"));
  const auto answer = after.read_answer(5s);
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->status, 200);
}

}  // namespace
}  // namespace quorvex::server::testing
