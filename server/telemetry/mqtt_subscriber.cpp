/*
 * Turns libmosquitto's callbacks into samples and status changes. The constructor sets up the
 * client and hands it to the network, whose thread then runs connect, subscribe and message in
 * turn; message submits a sample to the writer, which reports back through acknowledged. The
 * status object's return value decides whether most events are also logged. The source, network,
 * writer, status and log are held by reference and must outlive the subscriber.
 */
#include "telemetry/mqtt_subscriber.hpp"

#include <mosquitto.h>
#include <unistd.h>

#include <chrono>

#include "telemetry/mqtt_payload.hpp"

namespace quorvex::server::telemetry {
namespace {

// Seconds between keep-alive pings; the broker drops a client silent for 1.5×.
constexpr int kKeepAliveSeconds = 30;
// Where the system keeps the certificate authorities mqtts:// checks against.
constexpr const char* kSystemCertificates = "/etc/ssl/certs";

std::int64_t now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// A static local is initialised once, even when several threads get here together, so the library
// is set up by the first subscriber only.
void initialise_library() {
  static const int result = mosquitto_lib_init();
  (void)result;
}

}  // namespace

// The source's link must hold an MqttSource, or std::get throws.
MqttSubscriber::MqttSubscriber(const SourceConfig& source, MqttNetwork& network,
                               SampleWriter& writer, SourceStatus& status, std::ostream& log,
                               std::mutex& log_mutex, SampleStored stored, MayStore may_store)
    : source_(source),
      mqtt_(std::get<MqttSource>(source.link)),
      network_(network),
      writer_(writer),
      status_(status),
      log_(log),
      log_mutex_(log_mutex),
      stored_(std::move(stored)),
      may_store_(std::move(may_store)),
      on_stored_([this](const Sample& sample) { acknowledged(sample); }) {
  initialise_library();
  // The process id keeps two servers on one machine apart: a broker drops the older connection
  // when a second one arrives with the same client id.
  const std::string client_id = "quorvex-" + source.id + "-" + std::to_string(::getpid());
  // The flag asks for a clean session, so the broker keeps no subscription between connections;
  // the last argument comes back as self in each callback.
  client_ = mosquitto_new(client_id.c_str(), true, this);
  if (!client_)
    throw std::runtime_error("telemetry: " + source.id + ": cannot create an MQTT client");
  if (!mqtt_.username.empty()) {
    mosquitto_username_pw_set(client_, mqtt_.username.c_str(),
                              mqtt_.password.empty() ? nullptr : mqtt_.password.c_str());
  }
  if (mqtt_.tls) {
    // The broker's certificate and name are checked (no insecure mode).
    mosquitto_tls_set(client_, nullptr, kSystemCertificates, nullptr, nullptr, nullptr);
    mosquitto_tls_opts_set(client_, 1, nullptr, nullptr);
    mosquitto_tls_insecure_set(client_, false);
  }
  // Set before network_.add, since the network thread may run callbacks as soon as it has the
  // client.
  mosquitto_connect_callback_set(client_, &MqttSubscriber::on_connect);
  mosquitto_subscribe_callback_set(client_, &MqttSubscriber::on_subscribe);
  mosquitto_disconnect_callback_set(client_, &MqttSubscriber::on_disconnect);
  mosquitto_message_callback_set(client_, &MqttSubscriber::on_message);
  const int connect =
      mosquitto_connect_async(client_, mqtt_.host.c_str(), mqtt_.port, kKeepAliveSeconds);
  // A failure here is recorded but not fatal: the client is still added, and the network tries
  // again after its first back-off.
  if (connect != MOSQ_ERR_SUCCESS) {
    const std::string detail = "cannot connect to " + mqtt_.host + ":" +
                               std::to_string(mqtt_.port) + ": " + mosquitto_strerror(connect);
    if (status_.record_link_failure(std::chrono::system_clock::now(), "refused", detail)) {
      write_log("refused", detail);
    }
  }
  // The network thread connects (again, after a failure) on its own.
  network_.add(client_);
}

// The order matters: the network thread must let go before the writer forgets the callback, or a
// late message could submit with it again, and both must be finished before the client is
// destroyed. Because remove waits for the network thread, this destructor must not run on that
// thread.
MqttSubscriber::~MqttSubscriber() {
  network_.remove(client_);
  writer_.forget(&on_stored_);
  mosquitto_disconnect(client_);
  mosquitto_destroy(client_);
}

void MqttSubscriber::write_log(std::string_view kind, const std::string& detail) {
  std::lock_guard lock(log_mutex_);
  log_ << "telemetry: " << source_.id << ": " << kind << ": " << detail << std::endl;
}

// The back-off is reset only after a good answer, so a broker that accepts the TCP connection but
// refuses the client is asked at growing intervals. Subscribing here, not once at start, renews
// the subscription after each reconnect.
void MqttSubscriber::on_connect(mosquitto* client, void* self, int result) {
  auto& subscriber = *static_cast<MqttSubscriber*>(self);
  const auto now = std::chrono::system_clock::now();
  if (result != 0) {
    const std::string detail =
        std::string("the broker refused: ") + mosquitto_connack_string(result);
    if (subscriber.status_.record_link_failure(now, "refused", detail))
      subscriber.write_log("refused", detail);
    return;
  }
  subscriber.network_.accepted(client);
  // "connected" is logged once the broker confirms the subscription: from
  // then on no message on the topic is missed.
  mosquitto_subscribe(client, nullptr, subscriber.mqtt_.topic.c_str(), 1);
}

void MqttSubscriber::on_subscribe(mosquitto*, void* self, int, int count, const int* granted) {
  auto& subscriber = *static_cast<MqttSubscriber*>(self);
  const auto now = std::chrono::system_clock::now();
  // One topic was asked for, so granted[0] is its answer: 0 to 2 is the granted quality of
  // service, while a refusal is 128.
  if (count < 1 || granted[0] > 2) {
    const std::string detail = "the broker refused the subscription to " + subscriber.mqtt_.topic;
    if (subscriber.status_.record_link_failure(now, "refused", detail))
      subscriber.write_log("refused", detail);
    return;
  }
  const std::string where = subscriber.mqtt_.host + ":" + std::to_string(subscriber.mqtt_.port) +
                            " " + subscriber.mqtt_.topic;
  if (subscriber.status_.record_connected(now, where)) subscriber.write_log("connected", where);
}

void MqttSubscriber::on_disconnect(mosquitto*, void* self, int result) {
  if (result == 0) return;  // our own disconnect at shutdown
  auto& subscriber = *static_cast<MqttSubscriber*>(self);
  const std::string detail = "the connection to the broker was lost";
  if (subscriber.status_.record_link_failure(std::chrono::system_clock::now(), "lost", detail)) {
    subscriber.write_log("lost", detail);
  }
}

// The payload has no terminating zero, so its length must go with it. The view is valid only
// during the callback.
void MqttSubscriber::on_message(mosquitto*, void* self, const mosquitto_message* message) {
  auto& subscriber = *static_cast<MqttSubscriber*>(self);
  subscriber.message(std::string_view(static_cast<const char*>(message->payload),
                                      static_cast<std::size_t>(message->payloadlen)));
}

// Runs on the network thread, which alone uses last_at_ms_ and dropping_, so neither needs a lock.
// A message left to another server returns before anything is counted.
void MqttSubscriber::message(std::string_view payload) {
  if (may_store_ && !may_store_()) return;
  const auto now = std::chrono::system_clock::now();
  const PayloadReading reading = read_payload(mqtt_, payload);
  if (!reading.ok()) {
    ++malformed_count_;
    if (status_.record_device_failure(now, "malformed payload", reading.error, {})) {
      write_log("malformed payload", reading.error);
    }
    return;
  }
  Sample sample;
  sample.source = source_.id;
  // Two messages in one millisecond are still two samples.
  sample.at_ms = std::max(now_ms(), last_at_ms_ + 1);
  // Kept before the sample is moved away. If the last time was 1000 and the clock still says 1000,
  // this sample gets 1001; after the clock is set back, times go on in steps of 1 ms until it
  // catches up.
  last_at_ms_ = sample.at_ms;
  sample.values = reading.values;
  // Only the first refusal in a row is logged; the next accepted sample clears dropping_, so a
  // later jam is logged again.
  if (!writer_.submit(std::move(sample), &on_stored_)) {
    ++dropped_count_;
    if (!dropping_) write_log("storage", "the database is far behind: messages are dropped");
    dropping_ = true;
    return;
  }
  dropping_ = false;
}

// Called through on_stored_. The status is updated before stored_ runs, so a listener that looks
// at it finds this sample counted.
void MqttSubscriber::acknowledged(const Sample& sample) {
  ++stored_count_;
  const Clock::time_point at{std::chrono::milliseconds(sample.at_ms)};
  if (status_.record_sample(at, {})) write_log("recovered", "good sample again");
  if (stored_) stored_(sample);
}

}  // namespace quorvex::server::telemetry
