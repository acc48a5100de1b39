/*
 * Passes samples between servers as JSON text in PostgreSQL notifications. announce() sends
 * through database_, while a background thread keeps a separate libpq connection that runs LISTEN,
 * and hands each decoded sample to the callback. sample_payload() and heard_payload() are the two
 * ends of one format, so their keys must change together. When the listening connection is lost
 * the thread connects and runs LISTEN again; PostgreSQL does not replay what was notified in
 * between.
 */
#include "telemetry/pg_sample_bus.hpp"

#include <libpq-fe.h>
#include <poll.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <random>
#include <stdexcept>

namespace quorvex::server::telemetry {
namespace {

constexpr const char* kChannel = "quorvex_telemetry_samples";
// How long to wait before connecting again after the database went away.
constexpr int kReconnectWaitMs = 1000;

std::string random_id() {
  std::random_device random;
  return std::to_string(random()) + "-" + std::to_string(random());
}

std::string sample_payload(const std::string& server, const Sample& sample,
                           std::chrono::microseconds round_trip) {
  // An absent value becomes null instead of being left out, so a value's position still tells its
  // quantity: 230.5, absent, 0.9 is sent as [230.5,null,0.9].
  nlohmann::json values = nlohmann::json::array();
  for (const auto& value : sample.values)
    values.push_back(value ? nlohmann::json(*value) : nullptr);
  return nlohmann::json{{"server", server},
                        {"source", sample.source},
                        {"at_ms", sample.at_ms},
                        {"round_trip_us", round_trip.count()},
                        {"values", values}}
      .dump();
}

using Connection = std::unique_ptr<PGconn, void (*)(PGconn*)>;

}  // namespace

PgSampleBus::PgSampleBus(PgDatabase& database, Heard heard)
    : database_(database), heard_(std::move(heard)), server_id_(random_id()) {
  // The pipe must exist before the thread starts, because listen() copies its read end at once.
  if (::pipe(wake_) != 0) throw std::runtime_error("telemetry: cannot make a pipe");
  listener_ = std::thread([this] { listen(); });
}

PgSampleBus::~PgSampleBus() {
  const char stop = 's';
  // The byte is not read by the listener, so a stop written while it is connecting is still seen
  // at its next poll. The join comes before the closes because the thread polls the read end.
  [[maybe_unused]] const auto written = ::write(wake_[1], &stop, 1);
  listener_.join();
  ::close(wake_[0]);
  ::close(wake_[1]);
}

void PgSampleBus::announce(const Sample& sample, std::chrono::microseconds round_trip) {
  const std::string payload = sample_payload(server_id_, sample, round_trip);
  database_.run([&](PgConnection& connection) {
    connection.run("SELECT pg_notify($1, $2)", {PgParam::text(kChannel), PgParam::text(payload)});
  });
}

void PgSampleBus::heard_payload(const std::string& payload) {
  // With exceptions turned off, malformed text gives a discarded value, which is_object() then
  // rejects.
  const nlohmann::json message = nlohmann::json::parse(payload, nullptr, false);
  if (!message.is_object() || message.value("server", "") == server_id_) return;
  try {
    Sample sample;
    sample.source = message.at("source").get<std::string>();
    sample.at_ms = message.at("at_ms").get<std::int64_t>();
    const auto& values = message.at("values");
    // The shorter of the two lengths wins, so a payload with fewer or more values is still read; a
    // null leaves its quantity empty.
    for (std::size_t i = 0; i < kQuantityCount && i < values.size(); ++i) {
      if (values[i].is_number()) sample.values[i] = values[i].get<double>();
    }
    heard_(sample, std::chrono::microseconds(message.value("round_trip_us", std::int64_t{0})));
  } catch (const nlohmann::json::exception&) {
    // Not one of ours: another program may use the channel name.
  }
}

void PgSampleBus::listen() {
  // poll() ignores a negative descriptor, so the second slot stays silent until a connection fills
  // it.
  pollfd waits[2] = {{wake_[0], POLLIN, 0}, {-1, POLLIN, 0}};
  while (true) {
    Connection connection(PQconnectdb(database_.url().c_str()), PQfinish);
    bool ok = PQstatus(connection.get()) == CONNECTION_OK;
    if (ok) {
      PGresult* result = PQexec(connection.get(), (std::string("LISTEN ") + kChannel).c_str());
      ok = PQresultStatus(result) == PGRES_COMMAND_OK;
      PQclear(result);
    }
    listening_ = ok;
    waits[1].fd = ok ? PQsocket(connection.get()) : -1;
    while (ok) {
      if (::poll(waits, 2, -1) < 0) continue;
      if (waits[0].revents) return;
      if (!PQconsumeInput(connection.get())) break;  // the connection is gone
      // One read can bring in several notifications, so the queue is emptied before polling again:
      // the socket does not signal again for data already read.
      while (PGnotify* notice = PQnotifies(connection.get())) {
        const std::string payload = notice->extra;
        PQfreemem(notice);
        heard_payload(payload);
      }
    }
    listening_ = false;
    // Only the pipe is polled during the pause, so a result above 0 means stop and 0 means the
    // time is up.
    waits[1].fd = -1;
    // Wait a moment before connecting again, unless asked to stop.
    if (::poll(waits, 1, kReconnectWaitMs) > 0) return;
  }
}

}  // namespace quorvex::server::telemetry
