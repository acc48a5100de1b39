/*
 * Other threads only queue changes under the mutex and write a byte to a pipe; the network thread
 * wakes, applies them at the top of its loop, and alone touches the client map. Each pass then
 * runs the periodic checks when due and serves the sockets epoll reports. Both use watch to bring
 * epoll in line with the library's socket, and lost to plan the next attempt.
 */
#include "telemetry/mqtt_network.hpp"

#include <fcntl.h>
#include <mosquitto.h>
#include <sys/epoll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <stdexcept>

namespace quorvex::server::telemetry {
namespace {

// Events taken from epoll at once.
constexpr int kEventsPerWait = 256;

}  // namespace

MqttNetwork::MqttNetwork() {
  epoll_ = ::epoll_create1(EPOLL_CLOEXEC);
  // Non-blocking at both ends: the drain loop in run stops once the pipe is empty, and a writer
  // never waits. A write that fails on a full pipe loses nothing, as the unread bytes already wake
  // the thread.
  if (epoll_ < 0 || ::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) {
    throw std::runtime_error("telemetry: cannot set up the MQTT network thread");
  }
  epoll_event event{};
  event.events = EPOLLIN;
  event.data.ptr = nullptr;  // the wake pipe
  ::epoll_ctl(epoll_, EPOLL_CTL_ADD, wake_[0], &event);
  thread_ = std::thread([this] { run(); });
}

MqttNetwork::~MqttNetwork() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  [[maybe_unused]] const auto written = ::write(wake_[1], "s", 1);
  thread_.join();
  ::close(epoll_);
  ::close(wake_[0]);
  ::close(wake_[1]);
}

void MqttNetwork::add(mosquitto* client) {
  {
    std::lock_guard lock(mutex_);
    to_add_.push_back(client);
  }
  [[maybe_unused]] const auto written = ::write(wake_[1], "a", 1);
}

// The ticket tells a caller when its own request is done: with requests 1 and 2 queued, one pass
// of apply_changes sets done_ to 2 and both return. Called from a client callback, this would make
// the network thread wait for itself.
void MqttNetwork::remove(mosquitto* client) {
  std::unique_lock lock(mutex_);
  to_remove_.push_back(client);
  const std::uint64_t ticket = ++requested_;
  [[maybe_unused]] const auto written = ::write(wake_[1], "r", 1);
  applied_.wait(lock, [&] { return done_ >= ticket || stopping_; });
}

// Takes no lock because it runs in the connect callback, on the thread that owns clients_.
void MqttNetwork::accepted(mosquitto* client) {
  const auto found = clients_.find(client);
  if (found != clients_.end()) found->second->backoff = kFirstReconnectWait;
}

void MqttNetwork::apply_changes() {
  std::lock_guard lock(mutex_);
  for (mosquitto* handle : to_remove_) {
    const auto found = clients_.find(handle);
    if (found == clients_.end()) continue;
    if (found->second->socket >= 0)
      ::epoll_ctl(epoll_, EPOLL_CTL_DEL, found->second->socket, nullptr);
    clients_.erase(found);
  }
  to_remove_.clear();
  for (mosquitto* handle : to_add_) {
    auto client = std::make_unique<Client>();
    client->handle = handle;
    Client& added = *client;
    clients_.emplace(handle, std::move(client));
    if (mosquitto_socket(handle) < 0) {
      added.reconnect_at = std::chrono::steady_clock::now() + added.backoff;
    } else {
      watch(added);
    }
  }
  to_add_.clear();
  done_ = requested_;
  applied_.notify_all();
}

// The socket and want_write fields mirror what epoll holds, so an unchanged client costs no system
// call. EPOLLOUT is asked for only while output is pending; otherwise epoll would report an idle
// writable socket on every wait.
void MqttNetwork::watch(Client& client) {
  const int socket = mosquitto_socket(client.handle);
  const bool want_write = socket >= 0 && mosquitto_want_write(client.handle);
  if (socket == client.socket && want_write == client.want_write) return;
  if (client.socket >= 0 && client.socket != socket) {
    ::epoll_ctl(epoll_, EPOLL_CTL_DEL, client.socket, nullptr);
  }
  if (socket >= 0) {
    epoll_event event{};
    event.events = EPOLLIN | (want_write ? EPOLLOUT : 0u);
    event.data.ptr = &client;
    const int operation = socket == client.socket ? EPOLL_CTL_MOD : EPOLL_CTL_ADD;
    ::epoll_ctl(epoll_, operation, socket, &event);
  }
  client.socket = socket;
  client.want_write = want_write;
}

// The wait takes the back-off before it is doubled: 1, 2, 4, 8, 16, 32, then 60 s, as 64 is cut.
// Forgetting the old socket first matters, because the next connection may get the same number and
// would then look already registered.
void MqttNetwork::lost(Client& client, std::chrono::steady_clock::time_point now) {
  watch(client);  // the library closed the socket: no longer watched
  client.reconnect_at = now + client.backoff;
  client.backoff = std::min(client.backoff * 2, kLongestReconnectWait);
}

void MqttNetwork::serve(Client& client, std::uint32_t events) {
  int result = MOSQ_ERR_SUCCESS;
  // epoll reports EPOLLERR and EPOLLHUP unasked; the read lets the library find the failure.
  if (events & (EPOLLIN | EPOLLERR | EPOLLHUP)) result = mosquitto_loop_read(client.handle, 1);
  // An answer the read produced (an acknowledgement, a subscription) goes out now.
  if (result == MOSQ_ERR_SUCCESS && mosquitto_socket(client.handle) >= 0 &&
      ((events & EPOLLOUT) || mosquitto_want_write(client.handle))) {
    result = mosquitto_loop_write(client.handle, 1);
  }
  if (result != MOSQ_ERR_SUCCESS || mosquitto_socket(client.handle) < 0) {
    lost(client, std::chrono::steady_clock::now());
  } else {
    watch(client);
  }
}

void MqttNetwork::housekeeping(std::chrono::steady_clock::time_point now) {
  for (auto& [handle, client] : clients_) {
    if (mosquitto_socket(handle) >= 0) {
      // Keep-alive: a ping when due, and a connection given up when the broker went silent.
      if (mosquitto_loop_misc(handle) != MOSQ_ERR_SUCCESS || mosquitto_socket(handle) < 0) {
        lost(*client, now);
        continue;
      }
      if (mosquitto_want_write(handle)) mosquitto_loop_write(handle, 1);
      watch(*client);
    } else if (now >= client->reconnect_at) {
      if (mosquitto_reconnect_async(handle) == MOSQ_ERR_SUCCESS && mosquitto_socket(handle) >= 0) {
        watch(*client);  // the connection completes when the socket turns writable
      } else {
        lost(*client, now);
      }
    }
  }
}

void MqttNetwork::run() {
  std::array<epoll_event, kEventsPerWait> events{};
  auto next_housekeeping = std::chrono::steady_clock::now();
  while (true) {
    {
      std::lock_guard lock(mutex_);
      if (stopping_) return;
    }
    // Applied before the wait, not between events: each client event carries a raw Client pointer,
    // which an erase in mid-batch would leave dangling.
    apply_changes();
    const auto now = std::chrono::steady_clock::now();
    if (now >= next_housekeeping) {
      housekeeping(now);
      next_housekeeping = now + kHousekeepingPeriod;
    }
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(
        next_housekeeping - std::chrono::steady_clock::now());
    // The clamp to 0 matters when housekeeping is overdue: a negative timeout would make
    // epoll_wait block without limit.
    const int ready = ::epoll_wait(epoll_, events.data(), kEventsPerWait,
                                   static_cast<int>(std::max<std::int64_t>(0, wait.count())));
    for (int i = 0; i < ready; ++i) {
      if (!events[i].data.ptr) {
        char drained[64];
        while (::read(wake_[0], drained, sizeof drained) > 0) {
        }
        continue;
      }
      serve(*static_cast<Client*>(events[i].data.ptr), events[i].events);
    }
  }
}

}  // namespace quorvex::server::telemetry
