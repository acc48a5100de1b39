// Runs the network side of every MQTT client of the server on one thread that
// waits with epoll: reads, writes, keep-alive pings and reconnects. Any number
// of sources works this way; libmosquitto's own loop takes a thread per client
// and waits with select(), which aborts the process on a descriptor numbered
// 1024 or above. A client whose connection is lost (or never came up) is
// connected again after a back-off that doubles from 1 s up to a minute and
// starts again from 1 s once the broker has accepted it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

struct mosquitto;

namespace quorvex::server::telemetry {

inline constexpr std::chrono::seconds kFirstReconnectWait{1};
inline constexpr std::chrono::seconds kLongestReconnectWait{60};
// How often every client gets its keep-alive and reconnect checks.
inline constexpr std::chrono::milliseconds kHousekeepingPeriod{500};

class MqttNetwork {
 public:
  MqttNetwork();
  ~MqttNetwork();
  MqttNetwork(const MqttNetwork&) = delete;
  MqttNetwork& operator=(const MqttNetwork&) = delete;

  // Runs `client` from now on (its mosquitto_connect_async has been called;
  // if that failed, it is tried again after the first back-off). The
  // client's callbacks run on the network thread.
  void add(mosquitto* client);
  // Stops running `client`; returns once the network thread has let go of it.
  void remove(mosquitto* client);
  // From the client's connect callback, once the broker accepted it: the next
  // reconnect waits the first back-off again.
  void accepted(mosquitto* client);

 private:
  struct Client {
    mosquitto* handle;
    int socket = -1;  // as registered with epoll
    bool want_write = false;
    std::chrono::seconds backoff = kFirstReconnectWait;
    std::chrono::steady_clock::time_point reconnect_at{};
  };
  void run();
  void apply_changes();
  void serve(Client& client, std::uint32_t events);
  void housekeeping(std::chrono::steady_clock::time_point now);
  // Registers the client's current socket and interest with epoll.
  void watch(Client& client);
  void lost(Client& client, std::chrono::steady_clock::time_point now);

  int epoll_ = -1;
  int wake_[2] = {-1, -1};  // a pipe: written when there are changes
  // Changes asked for by other threads, applied by the network thread.
  std::mutex mutex_;
  std::condition_variable applied_;
  std::vector<mosquitto*> to_add_;
  std::vector<mosquitto*> to_remove_;
  std::uint64_t requested_ = 0, done_ = 0;
  bool stopping_ = false;
  // The network thread's own.
  std::unordered_map<mosquitto*, std::unique_ptr<Client>> clients_;
  std::thread thread_;
};

}  // namespace quorvex::server::telemetry
