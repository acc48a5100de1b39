// Mail that goes out over SMTP without keeping the request waiting. send()
// only writes the message into the queue folder (one JSON file each, renamed
// into place so a reader never sees half of one) and returns; a sender thread
// delivers the queue in order, retries failed deliveries with a growing wait,
// and after the last attempt leaves the message in the outbox folder for the
// operator. Messages still queued when the server stops go out after the next
// start.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include "mail/mailer.hpp"
#include "mail/outbox_mailer.hpp"
#include "mail/smtp_mailer.hpp"

namespace quorvex::server {

class MailQueue final : public Mailer {
 public:
  MailQueue(const MailSettings& settings, std::filesystem::path queue_dir,
            std::filesystem::path outbox_dir);
  MailQueue(const MailQueue&) = delete;
  MailQueue& operator=(const MailQueue&) = delete;
  ~MailQueue() override;  // stops the sender; what is left stays queued

  void send(const MailMessage& message) override;

 private:
  using Clock = std::chrono::steady_clock;
  struct Entry {
    std::filesystem::path file;
    int failed_attempts = 0;
    Clock::time_point due;
  };

  void load_queued();
  void run();
  void deliver(Entry entry);
  std::chrono::seconds wait_after(int failed_attempts) const;

  MailSettings settings_;
  std::filesystem::path queue_dir_;
  OutboxMailer outbox_;
  std::atomic<bool> stopping_{false};
  SmtpMailer smtp_;

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Entry> entries_;  // in the order they were queued
  std::thread sender_;
};

}  // namespace quorvex::server
