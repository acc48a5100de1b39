/*
 * Plays the receiving side of SMTP on one background thread, taking one connection at a time.
 * serve() accepts a connection, talk() answers its commands until QUIT or a hang-up, and a message
 * that is not refused goes into mails_. The test's thread reads that list through received(), so
 * both sides lock mutex_ around it.
 */
#include "support/fake_smtp_server.hpp"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <chrono>

namespace quorvex::server::testing {
namespace {

void send_line(int connection, const std::string& line) {
  const std::string text = line + "\r\n";
  // MSG_NOSIGNAL matters when the client has already hung up: without it the write could raise
  // SIGPIPE and end the whole test process.
  send(connection, text.data(), text.size(), MSG_NOSIGNAL);
}

// Reads up to and including the next CRLF; empty when the peer is gone.
std::string read_line(int connection, std::string& buffer) {
  for (;;) {
    const auto end = buffer.find("\r\n");
    if (end != std::string::npos) {
      std::string line = buffer.substr(0, end);
      // One recv may bring several lines, so what follows the CRLF stays in the caller's buffer
      // for the next call.
      buffer.erase(0, end + 2);
      return line;
    }
    char chunk[4096];
    const ssize_t n = recv(connection, chunk, sizeof chunk, 0);
    if (n <= 0) return "\x04";  // end of input
    buffer.append(chunk, static_cast<std::size_t>(n));
  }
}

bool starts_with_command(const std::string& line, const char* command) {
  const std::string prefix(command);
  if (line.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    // Only the line is upper-cased, so `command` must be given in capitals: "mail from:" matches
    // "MAIL FROM:".
    if (std::toupper(static_cast<unsigned char>(line[i])) != prefix[i]) return false;
  }
  return true;
}

}  // namespace

FakeSmtpServer::FakeSmtpServer(int refused_first) : listener_(8), refusals_left_(refused_first) {
  thread_ = std::thread([this] { serve(); });
}

FakeSmtpServer::~FakeSmtpServer() {
  stopping_ = true;
  thread_.join();
}

void FakeSmtpServer::serve() {
  while (!stopping_) {
    pollfd waiting{listener_.fd(), POLLIN, 0};
    // The 50 ms timeout lets the loop see stopping_ even when no client connects.
    if (poll(&waiting, 1, 50) <= 0) continue;
    const int connection = accept(listener_.fd(), nullptr, nullptr);
    if (connection < 0) continue;
    talk(connection);
    close(connection);
  }
}

void FakeSmtpServer::talk(int connection) {
  std::string buffer;
  ReceivedMail mail;
  send_line(connection, "220 fake.smtp.test ESMTP");
  for (;;) {
    const std::string line = read_line(connection, buffer);
    if (line == "\x04") return;
    if (starts_with_command(line, "EHLO")) {
      send_line(connection, "250-fake.smtp.test");
      send_line(connection, "250 8BITMIME");
    } else if (starts_with_command(line, "HELO")) {
      send_line(connection, "250 fake.smtp.test");
    } else if (starts_with_command(line, "MAIL FROM:")) {
      // A new envelope drops the previous recipients and data, so several mails can share one
      // connection.
      mail = ReceivedMail{};
      mail.mail_from = line.substr(10);
      send_line(connection, "250 OK");
    } else if (starts_with_command(line, "RCPT TO:")) {
      mail.rcpt_to.push_back(line.substr(8));
      send_line(connection, "250 OK");
    } else if (starts_with_command(line, "DATA")) {
      send_line(connection, "354 go ahead");
      for (;;) {
        std::string data_line = read_line(connection, buffer);
        if (data_line == "\x04") return;
        if (data_line == ".") break;
        // The lone dot that ends the message is tested first; here "..x" turns back into ".x".
        if (data_line.starts_with("..")) data_line.erase(0, 1);
        mail.data += data_line + "\r\n";
      }
      // Refused only after the whole body is read, and not stored: with refused_first at 2, the
      // third message is the first one kept.
      if (refusals_left_ > 0) {
        --refusals_left_;
        send_line(connection, "451 try again later");
        continue;
      }
      {
        std::lock_guard lock(mutex_);
        mails_.push_back(mail);
      }
      send_line(connection, "250 queued");
    } else if (starts_with_command(line, "QUIT")) {
      send_line(connection, "221 bye");
      return;
    } else {
      send_line(connection, "250 OK");
    }
  }
}

std::vector<ReceivedMail> FakeSmtpServer::received(std::size_t count) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      // Returns a copy, which holds fewer than `count` mails once the ten seconds are over and may
      // hold more.
      if (mails_.size() >= count || std::chrono::steady_clock::now() > deadline) return mails_;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace quorvex::server::testing
