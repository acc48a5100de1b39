// The transport's completion hook: one record per answered request, with what
// an access log or a metrics registry needs, also for requests the transport
// refused by itself.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "http/http_server.hpp"
#include "support/raw_http.hpp"

namespace quorvex::server::testing {
namespace {

class HookedServer {
 public:
  HookedServer() : http_(TransportOptions{}) {
    Router router;
    Route hello;
    hello.method = "GET";
    hello.path = "/hello";
    hello.handle = answer_with([](const Request&) {
      Response response;
      response.set_content("hello!", "text/plain");
      response.user_id = 42;
      return response;
    });
    router.add(std::move(hello));
    port_ = http_.listen("127.0.0.1", 0);
    http_.set_routes(0, std::move(router));
    http_.add_completion_hook([this](const RequestRecord& record) {
      std::lock_guard lock(mutex_);
      records_.push_back(record);
      arrived_.notify_all();
    });
    thread_ = std::thread([this] { http_.run(); });
  }
  ~HookedServer() {
    http_.stop();
    thread_.join();
  }
  int port() const { return port_; }
  std::vector<RequestRecord> wait_for(std::size_t count) {
    std::unique_lock lock(mutex_);
    arrived_.wait_for(lock, std::chrono::seconds(5), [&] { return records_.size() >= count; });
    return records_;
  }

 private:
  HttpServer http_;
  int port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<RequestRecord> records_;
};

TEST(CompletionHook, EveryAnswerIsReportedOnce) {
  HookedServer server;
  RawConnection connection(server.port(), "127.0.0.9");
  ASSERT_TRUE(
      connection.send("GET /hello?secret=1 HTTP/1.1\r\nHost: x\r\n\r\n"
                      "GET /nowhere HTTP/1.1\r\nHost: x\r\n\r\n"));
  ASSERT_TRUE(connection.read_answer().has_value());
  ASSERT_TRUE(connection.read_answer().has_value());
  // The hook runs after the answer is written: wait for both records, so the
  // next connection's record cannot overtake them.
  ASSERT_EQ(server.wait_for(2).size(), 2u);
  RawConnection refused(server.port());
  refused.send("GET /hello HTTP/1.1\r\n\r\n");  // no Host
  ASSERT_TRUE(refused.read_answer().has_value());

  const std::vector<RequestRecord> records = server.wait_for(3);
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].method, "GET");
  EXPECT_EQ(records[0].path, "/hello");  // the query stays out of the record
  EXPECT_EQ(records[0].status, 200);
  EXPECT_EQ(records[0].bytes_sent, 6u);
  EXPECT_EQ(records[0].client_address, "127.0.0.9");
  EXPECT_EQ(records[0].user_id, 42);
  EXPECT_GT(records[0].duration.count(), 0);
  EXPECT_EQ(records[1].path, "/nowhere");
  EXPECT_EQ(records[1].status, 404);
  EXPECT_FALSE(records[1].user_id.has_value());
  EXPECT_EQ(records[2].status, 400);
  EXPECT_EQ(records[2].client_address, "127.0.0.1");
}

}  // namespace
}  // namespace quorvex::server::testing
