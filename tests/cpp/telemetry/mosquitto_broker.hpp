// A real MQTT broker for the tests: Debian's mosquitto on a free loopback
// port, started with its own configuration and stopped by its pid; plus a
// small publisher on libmosquitto.
#pragma once

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <mosquitto.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "support/child_process.hpp"
#include "support/eventually.hpp"
#include "support/loopback.hpp"
#include "support/temp_dir.hpp"

namespace quorvex::server::telemetry {

class MosquittoBroker {
 public:
  explicit MosquittoBroker(int port = 0)
      : port_(port ? port : quorvex::testing::free_loopback_port()) {
    start();
  }

  int port() const { return port_; }
  std::string url() const { return "mqtt://127.0.0.1:" + std::to_string(port_); }

  void stop() { process_.reset(); }
  // The same port again (a broker that comes back after a restart).
  void start() {
    dir_.write("mosquitto.conf", "listener " + std::to_string(port_) +
                                     " 127.0.0.1\nallow_anonymous true\npersistence false\n"
                                     "log_dest none\n");
    process_ = std::make_unique<quorvex::testing::ChildProcess>(
        "/usr/sbin/mosquitto",
        std::vector<std::string>{"-c", (dir_.path() / "mosquitto.conf").string()});
    // Its log is block-buffered into a pipe, so readiness is a connection
    // that the port accepts.
    if (!quorvex::testing::eventually([&] { return accepts_connections(); })) {
      throw std::runtime_error("mosquitto did not start on port " + std::to_string(port_));
    }
  }

 private:
  bool accepts_connections() const {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port_));
    const bool connected =
        ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
  }

  int port_;
  quorvex::testing::TempDir dir_;
  std::unique_ptr<quorvex::testing::ChildProcess> process_;
};

// Publishes with QoS 1 and returns once the broker has acknowledged the
// message; it runs the client's loop on the caller's thread.
class Publisher {
 public:
  explicit Publisher(int port) {
    mosquitto_lib_init();
    client_ = mosquitto_new(nullptr, true, this);
    mosquitto_connect_callback_set(client_, [](mosquitto*, void* self, int result) {
      static_cast<Publisher*>(self)->connected_ = result == 0;
    });
    mosquitto_publish_callback_set(client_, [](mosquitto*, void* self, int id) {
      static_cast<Publisher*>(self)->acknowledged_ = id;
    });
    if (mosquitto_connect(client_, "127.0.0.1", port, 30) != MOSQ_ERR_SUCCESS) {
      throw std::runtime_error("cannot connect the publisher");
    }
    // Each loop call waits on the socket (up to 100 ms) for the broker's answer.
    for (int turns = 0; !connected_ && turns < 100; ++turns) mosquitto_loop(client_, 100, 1);
    if (!connected_) throw std::runtime_error("the broker did not accept the publisher");
  }
  ~Publisher() {
    mosquitto_disconnect(client_);
    mosquitto_destroy(client_);
  }

  // `retain`: the broker keeps it for whoever subscribes later.
  void publish(const std::string& topic, const std::string& payload, bool retain = false) {
    int id = 0;
    ASSERT_EQ(mosquitto_publish(client_, &id, topic.c_str(), static_cast<int>(payload.size()),
                                payload.data(), 1, retain),
              MOSQ_ERR_SUCCESS);
    for (int turns = 0; acknowledged_ != id && turns < 100; ++turns)
      mosquitto_loop(client_, 100, 1);
    ASSERT_EQ(acknowledged_, id) << "the broker did not acknowledge a message";
  }

 private:
  mosquitto* client_ = nullptr;
  bool connected_ = false;
  int acknowledged_ = 0;
};

}  // namespace quorvex::server::telemetry
