// Open AI requests are capped below the worker pool: once the cap is reached
// the proxy turns further ones away at once, so the rest of the server keeps
// answering however many streams the pages hold open.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include "common/eventually.hpp"
#include "support/http_answers.hpp"
#include "support/test_server.hpp"

namespace quorvex::test {
namespace {

using nlohmann::json;

// 12 workers: 8 stay reserved, so 4 AI requests may be open at once.
constexpr int kWorkers = 12;
constexpr int kOpenAtMost = 4;

using quorvex::testing::eventually;

std::string question(const std::string& scenario, bool stream) {
  return chat_body("alibaba", "qwen-turbo", "[[scenario:" + scenario + "]] 你好", stream).dump();
}

// A streamed answer read in the background until hang_up(): one piece every
// 100 ms for a minute.
class OpenStream {
 public:
  explicit OpenStream(int port) {
    std::future<bool> started = started_.get_future();
    thread_ = std::thread([this, port] {
      post(port, "/api/proxy", question("slow:100:600", true), kMemberToken, "application/json",
           [this](const std::string& so_far) {
             // Called once the head is in, which the proxy sends before the
             // provider has even been reached: wait for the provider's first piece.
             if (!so_far.empty() && !reported_.exchange(true)) started_.set_value(true);
             return !hang_up_;
           });
      if (!reported_.exchange(true)) started_.set_value(false);
    });
    started_ok_ =
        started.wait_for(std::chrono::seconds(10)) == std::future_status::ready && started.get();
  }
  ~OpenStream() {
    hang_up();
    thread_.join();
  }
  OpenStream(const OpenStream&) = delete;
  OpenStream& operator=(const OpenStream&) = delete;

  // The provider's first piece arrived: the stream holds its place there.
  bool started() const { return started_ok_; }
  void hang_up() { hang_up_ = true; }

 private:
  std::promise<bool> started_;
  std::atomic<bool> reported_{false};
  std::atomic<bool> hang_up_{false};
  bool started_ok_ = false;
  std::thread thread_;
};

void expect_busy(const HttpAnswer& answer) {
  EXPECT_EQ(answer.status, 503);
  EXPECT_EQ(answer.header("Retry-After"), "5");
  EXPECT_EQ(json::parse(answer.body, nullptr, false),
            json({{"error", "AI 服务繁忙，请稍后再试。"}}))
      << answer.body;
}

TEST(ProxyCapacity, BeyondTheCapRequestsAreTurnedAwayAndOthersStillAnswer) {
  FakeUpstream fake;
  server::Settings settings = settings_for(fake);
  settings.worker_threads = kWorkers;
  TestServer server(settings);

  std::vector<std::unique_ptr<OpenStream>> streams;
  for (int i = 0; i < kOpenAtMost; ++i) {
    streams.push_back(std::make_unique<OpenStream>(server.port()));
    ASSERT_TRUE(streams.back()->started()) << "stream " << i;
  }

  expect_busy(post(server.port(), "/api/proxy", question("normal", true), kMemberToken));
  expect_busy(post(server.port(), "/api/proxy", question("normal", false), kOtherMemberToken));
  EXPECT_EQ(fake.stats()["requests"], kOpenAtMost);  // the refused ones never left
  // Workers remain for what is not forwarded.
  EXPECT_EQ(post(server.port(), "/api/proxy", question("normal", true), "").status, 401);
  EXPECT_EQ(post(server.port(), "/api/asr", "", "").status, 401);

  // A page that hangs up gives its place back.
  streams.front()->hang_up();
  EXPECT_TRUE(eventually([&] {
    return post(server.port(), "/api/proxy", question("normal", false), kMemberToken).status == 200;
  }));
  streams.push_back(std::make_unique<OpenStream>(server.port()));
  EXPECT_TRUE(streams.back()->started());
  expect_busy(post(server.port(), "/api/proxy", question("normal", true), kMemberToken));
}

// However a request ends, its place comes back: more requests of each kind in
// a row than there are places, and none is turned away.
TEST(ProxyCapacity, EveryEndingGivesThePlaceBack) {
  FakeUpstream fake;
  server::Settings settings = settings_for(fake);
  settings.worker_threads = kWorkers;
  TestServer server(settings);

  const struct {
    const char* scenario;
    bool stream;
    int status;
  } endings[] = {
      {"normal", true, 200}, {"http-500", true, 200}, {"error-event", true, 200},
      {"drop", true, 200},   {"normal", false, 200},  {"http-500", false, 502},
      {"drop", false, 502},
  };
  for (const auto& ending : endings) {
    SCOPED_TRACE(std::string(ending.scenario) + (ending.stream ? ", streamed" : ", whole"));
    for (int i = 0; i <= kOpenAtMost; ++i) {
      const HttpAnswer answer =
          post(server.port(), "/api/proxy", question(ending.scenario, ending.stream), kMemberToken);
      ASSERT_EQ(answer.status, ending.status) << "request " << i << ": " << answer.body;
    }
  }
}

}  // namespace
}  // namespace quorvex::test
