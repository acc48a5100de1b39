// A minimal SMTP server on a loopback port that accepts every message (after
// refusing the first `refused_first` ones with a temporary failure) and keeps
// what it received, so that tests can see what quorvex-server sent.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/loopback.hpp"

namespace quorvex::server::testing {

struct ReceivedMail {
  std::string mail_from;  // "<sender@example.com>"
  std::vector<std::string> rcpt_to;
  std::string data;  // the message as sent, dot-stuffing removed
};

class FakeSmtpServer {
 public:
  explicit FakeSmtpServer(int refused_first = 0);
  FakeSmtpServer(const FakeSmtpServer&) = delete;
  FakeSmtpServer& operator=(const FakeSmtpServer&) = delete;
  ~FakeSmtpServer();

  int port() const { return listener_.port(); }
  // Waits briefly for `count` messages and returns what has arrived.
  std::vector<ReceivedMail> received(std::size_t count);

 private:
  void serve();
  void talk(int connection);

  quorvex::testing::LoopbackListener listener_;
  int refusals_left_ = 0;
  std::atomic<bool> stopping_{false};
  std::mutex mutex_;
  std::vector<ReceivedMail> mails_;
  std::thread thread_;
};

}  // namespace quorvex::server::testing
