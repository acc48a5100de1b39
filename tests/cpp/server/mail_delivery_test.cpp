// Mail goes out over SMTP when a server is configured, and lands in the outbox
// when that server cannot be reached, so that no message is lost.
#include <gtest/gtest.h>

#include "support/api_client.hpp"
#include "support/fake_smtp_server.hpp"
#include "support/server_process.hpp"

namespace quorvex::server::testing {
namespace {

// Follows one message from a request to the place it ends up, with the mail server on a loopback
// port and its address handed over in the environment. The first test reads what a fake SMTP
// server received and expects an empty outbox; the second points at a port without a listener and
// expects the message in the outbox. The fake server has to exist before the ServerProcess, since
// its port goes into the URL.
TEST(MailDelivery, ResetLinkGoesOutOverSmtp) {
  FakeSmtpServer smtp;
  ServerProcess server({{"QUORVEX_SMTP_URL", "smtp://127.0.0.1:" + std::to_string(smtp.port())},
                        {"QUORVEX_MAIL_FROM", "Quorvex <noreply@quorvex.test>"}});
  ApiClient api(server.port());
  api.register_user({{"email", "smtp.user@example.com"}, {"password", "mail me a link"}});
  ASSERT_EQ(
      api.post_json("/api/auth/forgot-password", {{"identifier", "smtp.user@example.com"}}).status,
      200);

  const auto mails = smtp.received(1);
  ASSERT_EQ(mails.size(), 1u);
  // The envelope carries the bare address: the display name in QUORVEX_MAIL_FROM is dropped here.
  EXPECT_EQ(mails[0].mail_from, "<noreply@quorvex.test>");
  EXPECT_EQ(mails[0].rcpt_to, std::vector<std::string>{"<smtp.user@example.com>"});
  EXPECT_NE(mails[0].data.find("To: smtp.user@example.com"), std::string::npos);
  EXPECT_NE(mails[0].data.find("Content-Transfer-Encoding: base64"), std::string::npos);
  EXPECT_TRUE(read_outbox(server.outbox(), 0).empty());
}

TEST(MailDelivery, UnreachableSmtpServerFallsBackToTheOutbox) {
  // Borrowing a port from a listener and then closing it gives a number that was free a moment
  // ago, so a connection to it should be refused at once.
  int closed_port = 0;
  {
    FakeSmtpServer gone;
    closed_port = gone.port();
  }  // nothing listens there any more
  // With a single attempt the first failure is also the last, so the message reaches the outbox
  // without a retry.
  ServerProcess server({{"QUORVEX_SMTP_URL", "smtp://127.0.0.1:" + std::to_string(closed_port)},
                        {"QUORVEX_MAIL_FROM", "noreply@quorvex.test"},
                        {"QUORVEX_MAIL_ATTEMPTS", "1"}});
  ApiClient api(server.port());
  const auto answer = api.post_json("/api/open-day/submit", {{"schoolName", "实验中学"},
                                                             {"contactName", "刘老师"},
                                                             {"position", "教师"},
                                                             {"phone", "13612345678"},
                                                             {"email", "liu@example.com"},
                                                             {"visitType", "open-day"},
                                                             {"participantCount", "40"},
                                                             {"learningObjectives", "参观"}});
  // The sender is told of success although the mail server is down.
  ASSERT_EQ(answer.status, 200) << answer.body;
  const auto mails = read_outbox(server.outbox(), 1);
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_NE(mails[0].body.find("学校/机构名称：实验中学"), std::string::npos);
}

}  // namespace
}  // namespace quorvex::server::testing
