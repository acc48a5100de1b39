/*
 * Serves one meter's registers over Modbus TCP on the loopback interface and misbehaves on
 * request. One thread accepts connections and each connection gets its own thread, which reads a
 * frame, has answer() build the reply from the scenario's current values, and sends it. mutex_
 * guards the state they share: behaviour, scenario, listener, client set and counters. A byte in
 * the wake pipe makes the accepting thread look at that state again, which is how refusing,
 * listening anew and stopping take effect.
 */
#include "meter_simulator.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cmath>
#include <numbers>
#include <stdexcept>

#include "register_encoding.hpp"

namespace quorvex::meter_simulator {
namespace {

using server::telemetry::Quantity;
using server::telemetry::Readings;
using server::telemetry::RegisterPoint;
using server::telemetry::RegisterTable;

constexpr int kHeaderSize = 7;  // transaction, protocol, length, unit

// Modbus sends the high byte first: 220 goes out as 0x00 0xDC.
void put16(std::string& out, int value) {
  out.push_back(static_cast<char>((value >> 8) & 0xFF));
  out.push_back(static_cast<char>(value & 0xFF));
}

int get16(const std::string& in, std::size_t at) {
  // Without the casts a byte such as 0xDC could be sign-extended where char is signed, and spoil
  // the result.
  return (static_cast<unsigned char>(in[at]) << 8) | static_cast<unsigned char>(in[at + 1]);
}

Readings readings(double voltage, double frequency, double power_factor, double thd,
                  double unbalance, double temperature) {
  // The order must match the values of Quantity, because registers() uses the quantity as an index
  // into this list.
  return {voltage, frequency, power_factor, thd, unbalance, temperature};
}

double wave(double seconds, double period) {
  return std::sin(2 * std::numbers::pi * seconds / period);
}

// Waits until `fd` can be read or the wake pipe (when not -1) is written;
// false on the latter.
bool wait_readable(int fd, int wake) {
  // poll() skips a negative descriptor and reports no events for it, so -1 simply means that there
  // is no wake pipe.
  pollfd fds[2] = {{fd, POLLIN, 0}, {wake, POLLIN, 0}};
  while (::poll(fds, 2, -1) < 0) {
    if (errno != EINTR) return false;
  }
  // A hang-up or error on `fd` also returns true; the recv() that follows then reports it.
  return (fds[1].revents & POLLIN) == 0;
}

// Reads exactly `size` bytes; false when the peer closed or the simulator stops.
bool read_exactly(int fd, int wake, std::string& into, std::size_t size) {
  into.resize(size);
  std::size_t have = 0;
  while (have < size) {
    if (!wait_readable(fd, wake)) return false;
    const ssize_t got = ::recv(fd, into.data() + have, size - have, 0);
    if (got <= 0) return false;
    have += static_cast<std::size_t>(got);
  }
  return true;
}

void send_all(int fd, const std::string& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    // MSG_NOSIGNAL turns a write to a closed connection into an error return; otherwise SIGPIPE
    // could end the process.
    const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return;
    sent += static_cast<std::size_t>(n);
  }
}

}  // namespace

std::optional<Scenario> scenario_named(const std::string& name) {
  if (name == "steady") {
    return [](double) { return readings(220, 50, 0.95, 2.5, 1.2, 45); };
  }
  if (name == "drift") {
    return [](double t) {
      return readings(220 + 6 * wave(t, 120), 50 + 0.05 * wave(t, 90), 0.93 + 0.03 * wave(t, 70),
                      3 + wave(t, 150), 1.5 + 0.5 * wave(t, 110), 50 + 5 * wave(t, 300));
    };
  }
  if (name == "sag") {
    return [](double t) {
      // The phase restarts every 60 seconds. At t = 105 it is 45, so the voltage is 185 and the
      // temperature 45 + 36 = 81.
      const double phase = std::fmod(t, 60.0);
      return readings(phase >= 40 && phase < 50 ? 185 : 220, 50, 0.95, 2.5, 1.2, 45 + phase * 0.8);
    };
  }
  return std::nullopt;
}

MeterSimulator::MeterSimulator(server::telemetry::ModbusTcpSource meter, Scenario scenario,
                               int port)
    : meter_(std::move(meter)),
      started_(std::chrono::steady_clock::now()),
      port_(port),
      scenario_(std::move(scenario)) {
  if (::pipe(wake_pipe_) != 0) throw std::runtime_error("meter simulator: no pipe");
  // Listening before the thread starts lets a port failure reach the caller as an exception, and
  // port_ is final once the constructor returns.
  listen_now();
  acceptor_ = std::thread([this] { accept_loop(); });
}

MeterSimulator::~MeterSimulator() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    // shutdown() only wakes the connection's thread; serve() closes the descriptor itself.
    for (int client : clients_) ::shutdown(client, SHUT_RDWR);
  }
  const char byte = 's';
  (void)!::write(wake_pipe_[1], &byte, 1);
  // The acceptor goes first because it adds to threads_; after that the list can be walked without
  // the lock. The lock must be free by now, since serve() takes it on its way out.
  acceptor_.join();
  for (std::thread& thread : threads_) thread.join();
  if (listener_ >= 0) ::close(listener_);
  ::close(wake_pipe_[0]);
  ::close(wake_pipe_[1]);
}

void MeterSimulator::listen_now() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int yes = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port_));
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(fd, 64) != 0) {
    ::close(fd);
    throw std::runtime_error("meter simulator: cannot listen on 127.0.0.1:" +
                             std::to_string(port_));
  }
  socklen_t size = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  // When port 0 was asked for, this stores the port the system chose, so listening again after a
  // refusal uses the same one.
  port_ = ntohs(address.sin_port);
  listener_ = fd;
}

void MeterSimulator::set_scenario(Scenario scenario) {
  std::lock_guard lock(mutex_);
  scenario_ = std::move(scenario);
}

void MeterSimulator::misbehave(Misbehaviour how, int exception_code) {
  std::unique_lock lock(mutex_);
  behaviour_ = how;
  exception_code_ = exception_code;
  if (how == Misbehaviour::refuse) {
    // Refusing starts now: the listener closes and open connections end.
    if (listener_ >= 0) ::shutdown(listener_, SHUT_RDWR);
    for (int client : clients_) ::shutdown(client, SHUT_RDWR);
  }
  const char byte = 'm';
  (void)!::write(wake_pipe_[1], &byte, 1);
  // Returns only when the acceptor has closed or reopened the listener to match, so a caller can
  // rely on the new state. The wait releases the mutex, which the acceptor needs to do that.
  listening_changed_.wait(lock, [&] { return (how == Misbehaviour::refuse) == (listener_ < 0); });
}

std::map<int, int> MeterSimulator::requests_by_function() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

int MeterSimulator::connections() const {
  std::lock_guard lock(mutex_);
  return connections_;
}

// While this thread runs, it alone closes and reopens the listener, so the descriptor it polls is
// not closed by another thread. Each round first brings the listener in line with behaviour_, then
// waits.
void MeterSimulator::accept_loop() {
  while (true) {
    int listener = -1;
    {
      std::lock_guard lock(mutex_);
      if (stopping_) return;
      const bool refusing = behaviour_ == Misbehaviour::refuse;
      if (refusing && listener_ >= 0) {
        ::close(listener_);
        listener_ = -1;
      } else if (!refusing && listener_ < 0) {
        listen_now();  // the same port again
      }
      listener = listener_;
      listening_changed_.notify_all();
    }
    pollfd fds[2] = {{wake_pipe_[0], POLLIN, 0}, {listener, POLLIN, 0}};
    if (::poll(fds, listener >= 0 ? 2 : 1, -1) < 0) continue;
    if (fds[0].revents & POLLIN) {
      char bytes[16];
      (void)!::read(wake_pipe_[0], bytes, sizeof bytes);
      // Reading the bytes keeps poll() from returning at once forever. Several wake-ups may be
      // taken together, as the next round looks at the state and not at the bytes.
      continue;
    }
    const int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    std::lock_guard lock(mutex_);
    // The state may have changed between poll() and here. A client added after the shutdown loops
    // had run would be missed by them, and the destructor could wait for its thread forever.
    if (behaviour_ == Misbehaviour::refuse || stopping_) {
      ::close(client);
      continue;
    }
    clients_.insert(client);
    ++connections_;
    threads_.emplace_back([this, client] { serve(client); });
  }
}

void MeterSimulator::serve(int client) {
  // A connection ends with the peer or with a shutdown() of its socket
  // (refusing, stopping), so it waits on nothing else (-1: no wake pipe).
  std::string header;
  std::string body;
  while (read_exactly(client, -1, header, kHeaderSize)) {
    const int length = get16(header, 4);
    // The length counts the unit byte, which came with the header, so one byte less remains. A
    // read request has length 6: 5 more bytes, 12 in all. After a bad length the next frame cannot
    // be found, so the connection ends.
    if (length < 2 || length > 260 || !read_exactly(client, -1, body, length - 1)) break;
    int drop_after = -1;
    const std::string reply = answer(header + body, drop_after);
    if (reply.empty()) continue;  // stalled
    if (drop_after >= 0) {
      send_all(client, reply.substr(0, static_cast<std::size_t>(drop_after)));
      break;
    }
    send_all(client, reply);
  }
  {
    std::lock_guard lock(mutex_);
    // Erased before the close: once closed, the number can be given to a new connection, and a
    // late shutdown() or erase would hit that one.
    clients_.erase(client);
  }
  ::close(client);
}

std::vector<std::uint16_t> MeterSimulator::registers(RegisterTable table, int address, int count) {
  // The caller holds mutex_, which guards scenario_. One sample serves the whole request, so its
  // registers belong to the same moment.
  const Readings values =
      scenario_(std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count());
  std::vector<std::uint16_t> words(static_cast<std::size_t>(count));
  std::vector<bool> served(static_cast<std::size_t>(count), false);
  for (const RegisterPoint& point : meter_.points) {
    if (point.table != table) continue;
    const auto value = values[static_cast<std::size_t>(point.quantity)];
    const std::vector<std::uint16_t> encoded = encode_point(point.format, value.value_or(0.0));
    for (std::size_t i = 0; i < encoded.size(); ++i) {
      // Position of this word in the reply. For a two-register point at 100 and a read of one
      // register at 101, the first word gives -1 and is skipped, the second gives 0.
      const int at = point.address + static_cast<int>(i) - address;
      if (at < 0 || at >= count) continue;
      words[static_cast<std::size_t>(at)] = encoded[i];
      served[static_cast<std::size_t>(at)] = true;
    }
  }
  // A register outside the map is an illegal data address, as on a real meter.
  for (bool covered : served) {
    // `count` is at least 1, so an empty result can only mean an uncovered register; answer()
    // turns it into exception 2.
    if (!covered) return {};
  }
  return words;
}

std::string MeterSimulator::answer(const std::string& request, int& drop_after) {
  std::lock_guard lock(mutex_);
  const int transaction = get16(request, 0);
  const int unit = static_cast<unsigned char>(request[6]);
  const int function = request.size() > 7 ? static_cast<unsigned char>(request[7]) : 0;
  // Counted before any check, so stalled and rejected requests are included.
  ++requests_[function];

  const auto frame = [&](const std::string& pdu, int id) {
    std::string out;
    put16(out, id);
    put16(out, 0);
    put16(out, static_cast<int>(pdu.size()) + 1);
    out.push_back(static_cast<char>(unit));
    return out + pdu;
  };
  const auto exception = [&](int code) {
    // An exception reply carries the function code with its top bit set: 3 becomes 0x83.
    return frame(std::string{static_cast<char>(function | 0x80), static_cast<char>(code)},
                 transaction);
  };

  if (behaviour_ == Misbehaviour::stall) return {};
  if (function != 3 && function != 4) return exception(1);
  // 12 bytes are the 7-byte header, the function, the address and the count.
  if (request.size() < 12) return exception(3);
  if (behaviour_ == Misbehaviour::exception) return exception(exception_code_);
  const int address = get16(request, 8);
  const int count = get16(request, 10);
  if (count < 1 || count > 125) return exception(3);
  std::vector<std::uint16_t> words =
      registers(function == 3 ? RegisterTable::holding : RegisterTable::input, address, count);
  if (words.empty()) return exception(2);
  // Dropped before the frame is built, so byte count and length agree with each other and only the
  // number of registers differs from the request.
  if (behaviour_ == Misbehaviour::short_frame) words.pop_back();

  std::string pdu{static_cast<char>(function), static_cast<char>(words.size() * 2)};
  for (std::uint16_t word : words) put16(pdu, word);
  const int id =
      behaviour_ == Misbehaviour::wrong_transaction_id ? (transaction + 1) & 0xFFFF : transaction;
  std::string reply = frame(pdu, id);
  // A reply with two registers has 7 + 2 + 4 = 13 bytes, so 6 are sent, less than a full header.
  if (behaviour_ == Misbehaviour::drop_mid_frame) drop_after = static_cast<int>(reply.size() / 2);
  // The extra bytes come after the length field was set, so they lie beyond the end that the frame
  // announces.
  if (behaviour_ == Misbehaviour::long_frame) reply += std::string(4, '\0');
  return reply;
}

}  // namespace quorvex::meter_simulator
