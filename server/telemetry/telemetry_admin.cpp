/*
 * Prints the configured telemetry sources as a tab-separated table and tests one of them live.
 * test_source() looks the source up and chooses by its link type: a Modbus meter is polled once,
 * while an MQTT source runs through SampleWriter and MqttSubscriber with a store that keeps the
 * first sample in memory. Readings go to out and the reason for a failed test to err; a test
 * returns 0 for a usable sample and 1 otherwise.
 */
#include "telemetry/telemetry_admin.hpp"

#include <algorithm>
#include <cstdio>
#include <iomanip>
#include <sstream>

#include "telemetry/modbus_reader.hpp"
#include "telemetry/mqtt_subscriber.hpp"

#include <condition_variable>
#include <mutex>

namespace quorvex::server::telemetry {
namespace {

// Gives host, port and unit for Modbus, and a URL followed by the topic for MQTT. Any other link
// type makes std::get throw std::bad_variant_access, so a new type needs its own branch here, in
// list_sources() and in test_source().
std::string address_of(const SourceConfig& source) {
  if (const auto* modbus = std::get_if<ModbusTcpSource>(&source.link)) {
    return modbus->host + ":" + std::to_string(modbus->port) + " unit " +
           std::to_string(modbus->unit);
  }
  const auto& mqtt = std::get<MqttSource>(source.link);
  return std::string(mqtt.tls ? "mqtts://" : "mqtt://") + mqtt.host + ":" +
         std::to_string(mqtt.port) + " " + mqtt.topic;
}

std::string hex_words(const std::vector<std::uint16_t>& words) {
  std::string text;
  for (std::uint16_t word : words) {
    // The prefix, four digits and the closing null take 7 bytes. Words 17 and 255 come out as
    // "0x0011 0x00FF".
    char part[8];
    std::snprintf(part, sizeof part, "0x%04X", word);
    text += (text.empty() ? "" : " ") + std::string(part);
  }
  return text;
}

// Readings are printed whatever the outcome, so a refused value shows its raw registers beside the
// reason; only PollOutcome::sample returns 0.
int test_modbus(const SourceConfig& source, const ModbusTcpSource& meter, std::ostream& out,
                std::ostream& err) {
  ModbusReader reader(meter);
  const PollResult result = reader.poll();
  out << source.id << " (" << source.name << "): modbus-tcp " << address_of(source);
  if (reached_device(result.outcome)) {
    out << ", round trip " << std::fixed << std::setprecision(1)
        << static_cast<double>(result.round_trip.count()) / 1000.0 << " ms";
  }
  out << "\n";
  for (const PointReading& reading : result.readings) {
    const RegisterPoint& point = *reading.point;
    const QuantityInfo& quantity = info(point.quantity);
    // A value of two registers at address 100 ends at 100 + 2 - 1 = 101 and prints as "100-101"; a
    // single register prints without a range.
    const int last = point.address + register_count(point.format.type) - 1;
    std::ostringstream where;
    where << (point.table == RegisterTable::holding ? "holding " : "input ") << point.address;
    if (last != point.address) where << "-" << last;
    out << std::left << std::setw(14) << quantity.key << std::setw(14) << where.str()
        << std::setw(9) << type_name(point.format.type) << std::setw(16)
        << hex_words(reading.registers);
    if (reading.decoded.ok()) {
      // std::fixed, set on out above, stays in force there. A stream of its own keeps six
      // significant digits: 230.1234 prints as 230.123, not 230.123400.
      std::ostringstream value;
      value << std::setprecision(6) << reading.decoded.value;
      out << "= " << value.str() << (quantity.unit.empty() ? "" : " " + std::string(quantity.unit))
          << "\n";
    } else {
      out << "refused: " << reading.decoded.error << "\n";
    }
  }
  if (result.outcome == PollOutcome::sample) return 0;
  err << "quorvex-server: " << source.id << ": " << outcome_kind(result.outcome) << ": "
      << result.detail << "\n";
  return 1;
}

// Keeps the one sample the MQTT test waits for; the test stores nothing.
class FirstSample final : public SampleStore {
 public:
  // Runs on the writer's thread while the test waits in wait(). Samples after the first are
  // dropped but still reported as stored.
  bool add(const Sample& sample) override {
    std::lock_guard lock(mutex_);
    if (!sample_) sample_ = sample;
    arrived_.notify_all();
    return true;
  }
  // add() takes mutex_ itself, so it must not be held here.
  std::int64_t add_batch(const std::vector<Sample>& samples) override {
    for (const Sample& sample : samples) add(sample);
    return static_cast<std::int64_t>(samples.size());
  }
  std::optional<Sample> latest(const std::string&) override { return std::nullopt; }
  std::vector<Bucket> history(const std::string&, std::int64_t, std::int64_t, int) override {
    return {};
  }
  std::vector<Sample> samples(const std::string&, std::int64_t, std::int64_t) override {
    return {};
  }
  std::int64_t delete_before(std::int64_t) override { return 0; }

  // A sample that came before the call is seen at once; when the limit passes without one the
  // result is empty.
  std::optional<Sample> wait(std::chrono::seconds limit) {
    std::unique_lock lock(mutex_);
    arrived_.wait_for(lock, limit, [this] { return sample_.has_value(); });
    return sample_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::optional<Sample> sample_;
};

// Waits for the first good message on the topic: three intervals, at least
// 10 s and at most a minute. Malformed messages on the way are printed.
int test_mqtt(const SourceConfig& source, const MqttSource& mqtt, std::ostream& out,
              std::ostream& err) {
  out << source.id << " (" << source.name << "): mqtt " << address_of(source) << "\n";
  FirstSample first;
  SourceStatus status(std::chrono::seconds(source.poll_seconds));
  std::mutex log_mutex;
  // Intervals of 2, 5 and 30 s give limits of 10, 15 and 60 s.
  const auto limit = std::chrono::seconds(std::clamp(3 * source.poll_seconds, 10, 60));
  std::optional<Sample> sample;
  {
    // Declared in this order because destruction runs in reverse: the subscriber goes first, while
    // the network and writer it was given still exist, and the writer then joins its thread. After
    // the block that thread can no longer touch first or out, so the sample is printed without
    // log_mutex.
    SampleWriter writer(first, out, log_mutex);
    MqttNetwork network;
    MqttSubscriber subscriber(source, network, writer, status, out, log_mutex);
    sample = first.wait(limit);
  }
  if (!sample) {
    const std::string error = status.snapshot(Clock::now()).last_error;
    err << "quorvex-server: " << source.id << ": no good message on " << mqtt.topic << " within "
        << limit.count() << " s" << (error.empty() ? "" : " (" + error + ")") << "\n";
    return 1;
  }
  for (const QuantityInfo& quantity : kQuantities) {
    const std::string& field = mqtt.fields[static_cast<std::size_t>(quantity.quantity)];
    // An empty name marks a quantity with no field set for this source.
    if (field.empty()) continue;
    std::ostringstream value;
    value << std::setprecision(6)
          << sample->values[static_cast<std::size_t>(quantity.quantity)].value_or(0);
    out << std::left << std::setw(14) << quantity.key << std::setw(14) << field << "= "
        << value.str() << (quantity.unit.empty() ? "" : " " + std::string(quantity.unit)) << "\n";
  }
  return 0;
}

}  // namespace

int list_sources(const TelemetryConfig& config, std::ostream& out) {
  out << "id\tname\tsite_type\tprotocol\taddress\tpoll_seconds\tquantities\n";
  for (const SourceConfig& source : config.sources) {
    std::string quantities;
    // Called in the order of the configured points for Modbus and in the order of kQuantities for
    // MQTT, which is the order the keys are printed in.
    const auto add = [&](Quantity q) {
      quantities += (quantities.empty() ? "" : ",") + std::string(info(q).key);
    };
    if (const auto* modbus = std::get_if<ModbusTcpSource>(&source.link)) {
      for (const RegisterPoint& point : modbus->points) add(point.quantity);
    } else {
      const auto& mqtt = std::get<MqttSource>(source.link);
      for (const QuantityInfo& q : kQuantities) {
        if (!mqtt.fields[static_cast<std::size_t>(q.quantity)].empty()) add(q.quantity);
      }
    }
    out << source.id << '\t' << source.name << '\t' << source.site_type << '\t' << source.protocol()
        << '\t' << address_of(source) << '\t' << source.poll_seconds << '\t' << quantities << '\n';
  }
  return 0;
}

int test_source(const TelemetryConfig& config, const std::string& id, std::ostream& out,
                std::ostream& err) {
  const SourceConfig* source = config.find(id);
  if (!source) {
    err << "quorvex-server: no telemetry source \"" << id << "\" in the configuration\n";
    return 1;
  }
  if (const auto* modbus = std::get_if<ModbusTcpSource>(&source->link)) {
    return test_modbus(*source, *modbus, out, err);
  }
  return test_mqtt(*source, std::get<MqttSource>(source->link), out, err);
}

}  // namespace quorvex::server::telemetry
