// Password-reset mail goes out from a queue: the request never waits for the
// mail server (an existing account answers like an unknown one), failed
// deliveries are retried, and what is still queued survives a restart.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "support/api_client.hpp"
#include "support/fake_smtp_server.hpp"
#include "support/loopback.hpp"
#include "support/server_process.hpp"

namespace quorvex::server::testing {
namespace {

namespace fs = std::filesystem;

// A mail server that takes connections (the kernel queues them) and never says a word.
using SilentMailServer = quorvex::testing::LoopbackListener;

std::map<std::string, std::string> smtp_at(int port, std::map<std::string, std::string> more = {}) {
  more["QUORVEX_SMTP_URL"] = "smtp://127.0.0.1:" + std::to_string(port);
  more["QUORVEX_MAIL_FROM"] = "noreply@quorvex.test";
  return more;
}

std::size_t files_in(const fs::path& dir) {
  if (!fs::exists(dir)) return 0;
  return static_cast<std::size_t>(
      std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

// A reset request queues its mail just after it is answered (so a known and an
// unknown address answer alike): wait until `count` files are there.
void wait_until_holding(const fs::path& dir, std::size_t count) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (files_in(dir) < count && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// A delivered message leaves the queue just after the mail server took it.
void wait_until_empty(const fs::path& dir) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (files_in(dir) > 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

TEST(MailQueue, ResetRequestsNeverWaitForTheMailServerAndQueuedMailSurvivesARestart) {
  SilentMailServer silent;
  ServerProcess server(smtp_at(silent.port()));
  ApiClient api(server.port());
  api.register_user({{"email", "queued@example.com"}, {"password", "queued mail 1"}});

  // The mail server would hold a sender for a minute; the request does not wait
  // for it (the bound is far below the mail client's own time-outs).
  const auto started = std::chrono::steady_clock::now();
  const Answer known =
      api.post_json("/api/auth/forgot-password", {{"identifier", "queued@example.com"}});
  const auto took = std::chrono::steady_clock::now() - started;
  ASSERT_EQ(known.status, 200) << known.body;
  EXPECT_LT(took, std::chrono::seconds(10));
  const Answer unknown =
      api.post_json("/api/auth/forgot-password", {{"identifier", "nobody@example.com"}});
  EXPECT_EQ(unknown.status, 200);
  EXPECT_EQ(unknown.body, known.body);

  const fs::path queue = server.data_dir() / "mail-queue";
  wait_until_holding(queue, 1);
  EXPECT_EQ(files_in(queue), 1u);

  // Stopped while the message waits; started again with a mail server that answers.
  FakeSmtpServer smtp;
  server.restart(smtp_at(smtp.port()));
  const auto mails = smtp.received(1);
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_EQ(mails[0].rcpt_to, std::vector<std::string>{"<queued@example.com>"});
  EXPECT_NE(mails[0].data.find("Subject:"), std::string::npos);
  wait_until_empty(queue);
  EXPECT_EQ(files_in(queue), 0u);
  EXPECT_TRUE(read_outbox(server.outbox(), 0).empty());
}

TEST(MailQueue, ATemporaryRefusalIsRetriedAndDeliveredOnce) {
  FakeSmtpServer smtp(/*refused_first=*/2);
  ServerProcess server(smtp_at(smtp.port(), {{"QUORVEX_MAIL_RETRY_SECONDS", "1"}}));
  ApiClient api(server.port());
  api.register_user({{"email", "retry@example.com"}, {"password", "retry mail 1"}});
  ASSERT_EQ(
      api.post_json("/api/auth/forgot-password", {{"identifier", "retry@example.com"}}).status,
      200);
  const auto mails = smtp.received(1);
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_EQ(mails[0].rcpt_to, std::vector<std::string>{"<retry@example.com>"});
  wait_until_empty(server.data_dir() / "mail-queue");
  EXPECT_EQ(files_in(server.data_dir() / "mail-queue"), 0u);
  EXPECT_EQ(smtp.received(1).size(), 1u) << "delivered more than once";
  EXPECT_TRUE(read_outbox(server.outbox(), 0).empty());
}

TEST(MailQueue, AfterTheLastAttemptTheMessageIsKeptInTheOutbox) {
  int closed_port = 0;
  {
    FakeSmtpServer gone;
    closed_port = gone.port();
  }
  ServerProcess server(
      smtp_at(closed_port, {{"QUORVEX_MAIL_ATTEMPTS", "2"}, {"QUORVEX_MAIL_RETRY_SECONDS", "1"}}));
  ApiClient api(server.port());
  api.register_user({{"email", "bounce@example.com"}, {"password", "bounced mail 1"}});
  ASSERT_EQ(
      api.post_json("/api/auth/forgot-password", {{"identifier", "bounce@example.com"}}).status,
      200);
  const auto mails = read_outbox(server.outbox(), 1);
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_FALSE(reset_link_in(mails[0].body).empty());
  EXPECT_EQ(files_in(server.data_dir() / "mail-queue"), 0u);
}

}  // namespace
}  // namespace quorvex::server::testing
