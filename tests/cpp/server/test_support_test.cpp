// The shared test-support library itself: how it reads a start line, and that
// the server fixture leaves behind only what it was asked to keep.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/api_client.hpp"
#include "support/loopback.hpp"
#include "support/raw_http.hpp"
#include "support/server_process.hpp"
#include "support/temp_dir.hpp"

namespace quorvex::server::testing {
namespace {

namespace fs = std::filesystem;
using quorvex::testing::loopback_port_in;

// What the fixture page set's launcher says (the built-in one is the real page).
const std::string kFixtureLauncher = "<p>fixture launcher</p>";

TEST(TestSupport, ThePortIsReadFromTheStartLine) {
  const std::string line =
      "quorvex-server: api on http://127.0.0.1:41234, pages on https://127.0.0.1:41235; "
      "data in /tmp/x; metrics on http://127.0.0.1:9105/metrics";
  const struct {
    std::string line;
    std::string before;
    int port;
  } cases[] = {
      {line, "", 41234},
      {line, "pages on ", 41235},
      {line, "metrics on ", 9105},
      {line, "backups on ", 0},
      {"quorvex-server: could not bind 127.0.0.1:8080", "", 0},
      {"", "", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(loopback_port_in(c.line, c.before), c.port) << c.before;
}

TEST(TestSupport, AListenerTakesConnectionsAndAFreePortRefusesThem) {
  quorvex::testing::LoopbackListener listener;
  EXPECT_TRUE(RawConnection(listener.port()).connected());
  EXPECT_FALSE(RawConnection(quorvex::testing::free_loopback_port()).connected());
}

TEST(TestSupport, AFreshDataDirectoryGoesWithItsServerAndANamedOneStays) {
  fs::path fresh;
  {
    ServerProcess server;
    fresh = server.data_dir();
    EXPECT_EQ(ApiClient(server.port()).get("/healthz").status, 200);
    EXPECT_NE(ApiClient(server.port()).get("/pages/app.html").body.find(kFixtureLauncher),
              std::string::npos);
  }
  EXPECT_FALSE(fs::exists(fresh));

  TempDir scratch;
  ServerLaunch launch;
  launch.data = scratch.path() / "kept";
  launch.pages.clear();  // the page set built into the program
  {
    ServerProcess server(launch);
    EXPECT_EQ(server.data_dir(), launch.data);
    const Answer launcher = ApiClient(server.port()).get("/pages/app.html");
    EXPECT_EQ(launcher.status, 200);
    EXPECT_EQ(launcher.body.find(kFixtureLauncher), std::string::npos);  // the built-in one
  }
  EXPECT_TRUE(fs::exists(launch.data / "server-stderr.txt"));
}

}  // namespace
}  // namespace quorvex::server::testing
