/*
 * Turns the JSON text of the telemetry section into a checked TelemetryConfig, or throws a
 * ConfigError at the first problem it meets. parse_telemetry_config reads the section's own fields
 * and hands each list entry to read_source, which settles the id and the protocol before passing
 * the entry on to read_modbus or read_mqtt. A Place travels through these helpers carrying the
 * source's name, so an error can say where it arose. Checks that span several sources, the unique
 * id and the Modbus limit, stay in parse_telemetry_config.
 */
#include "telemetry/telemetry_config.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <initializer_list>

namespace quorvex::server::telemetry {
namespace {

using json = nlohmann::json;

// Raises ConfigError for one field of one source (or of the section itself).
class Place {
 public:
  explicit Place(std::string source) : source_(std::move(source)) {}

  // Builds one line such as: configuration: telemetry source "roof": "points.voltage.address" is
  // missing. An empty source name stands for the section itself. Being noreturn, it lets callers
  // go on as if the check had passed.
  [[noreturn]] void fail(const std::string& field, const std::string& problem) const {
    const std::string where =
        source_.empty() ? "telemetry" : "telemetry source \"" + source_ + "\"";
    throw ConfigError("configuration: " + where + ": \"" + field + "\" " + problem);
  }

  // Catches misspelt optional fields, which would otherwise fall back to their defaults unnoticed.
  // The prefix only serves the message, giving the path to a nested object.
  void refuse_unknown(const json& object, std::initializer_list<std::string_view> known,
                      const std::string& prefix) const {
    for (const auto& [key, value] : object.items()) {
      if (std::find(known.begin(), known.end(), key) == known.end()) {
        fail(prefix + key, "is not a known field");
      }
    }
  }

  // Without a fallback the field is required. A fallback covers only an absent field: one that is
  // present with another type, null included, is still refused.
  std::string text(const json& object, const std::string& key, const std::string& prefix,
                   std::optional<std::string> fallback = std::nullopt) const {
    if (!object.contains(key)) {
      if (fallback) return *fallback;
      fail(prefix + key, "is missing");
    }
    const json& value = object.at(key);
    if (!value.is_string()) fail(prefix + key, "must be a string");
    return value.get<std::string>();
  }

  int whole(const json& object, const std::string& key, const std::string& prefix, int fallback,
            int min, int max) const {
    if (!object.contains(key)) return fallback;
    const json& value = object.at(key);
    // A number written with a fraction, even 30.0, is a float to the JSON library and is refused
    // here.
    if (!value.is_number_integer()) fail(prefix + key, "must be a whole number");
    // Read wider than int so that the range check sees the real value: 4294967297 is refused, not
    // narrowed to 1.
    const auto number = value.get<long long>();
    if (number < min || number > max) {
      fail(prefix + key, "must be between " + std::to_string(min) + " and " + std::to_string(max));
    }
    return static_cast<int>(number);
  }

  double real(const json& object, const std::string& key, const std::string& prefix,
              double fallback) const {
    if (!object.contains(key)) return fallback;
    const json& value = object.at(key);
    if (!value.is_number()) fail(prefix + key, "must be a number");
    return value.get<double>();
  }

 private:
  std::string source_;
};

bool valid_id(const std::string& id) {
  if (id.empty() || id.size() > kMaxSourceIdLength) return false;
  // The parameter is unsigned char because islower and isdigit are undefined for negative values,
  // which a plain char can hold for bytes above 127.
  return std::all_of(id.begin(), id.end(), [](unsigned char c) {
    return std::islower(c) || std::isdigit(c) || c == '-' || c == '_';
  });
}

// Compares against type_name, so the accepted spellings are the ones that function gives. A new
// register type has to be added both to this list and to the message below.
RegisterType register_type(const Place& place, const std::string& field, const std::string& name) {
  for (RegisterType type : {RegisterType::uint16, RegisterType::int16, RegisterType::uint32,
                            RegisterType::int32, RegisterType::float32}) {
    if (type_name(type) == name) return type;
  }
  place.fail(field, "must be one of uint16, int16, uint32, int32, float32");
}

RegisterPoint read_point(const Place& place, Quantity quantity, const json& spec,
                         const std::string& prefix) {
  // The prefix ends in a dot for joining field names, as in "points.voltage."; dropping it names
  // the point itself.
  if (!spec.is_object()) place.fail(prefix.substr(0, prefix.size() - 1), "must be an object");
  place.refuse_unknown(spec, {"table", "address", "type", "word_order", "scale", "offset"}, prefix);
  RegisterPoint point;
  point.quantity = quantity;
  const std::string table = place.text(spec, "table", prefix, "holding");
  if (table == "holding") {
    point.table = RegisterTable::holding;
  } else if (table == "input") {
    point.table = RegisterTable::input;
  } else {
    place.fail(prefix + "table", "must be \"holding\" or \"input\"");
  }
  // Checked by hand because whole() would quietly turn an absent address into its fallback, 0,
  // which is a valid register.
  if (!spec.contains("address")) place.fail(prefix + "address", "is missing");
  point.format.type = register_type(place, prefix + "type", place.text(spec, "type", prefix));
  // The type must be known before the address, since the last register of the point also has to
  // exist. A one-register type may start at 65535, a two-register type at 65534 at the latest.
  const int last = kMaxRegisterAddress - register_count(point.format.type) + 1;
  point.address = place.whole(spec, "address", prefix, 0, 0, last);
  const std::string order = place.text(spec, "word_order", prefix, "big");
  if (order == "big") {
    point.format.word_order = WordOrder::big;
  } else if (order == "little") {
    point.format.word_order = WordOrder::little;
  } else {
    place.fail(prefix + "word_order", "must be \"big\" or \"little\"");
  }
  // Tests for the field's presence, not its value: on a 16-bit type even the default "big" is
  // refused when written out, as there is no second word to order.
  if (spec.contains("word_order") && register_count(point.format.type) == 1) {
    place.fail(prefix + "word_order", "applies only to the 32-bit types");
  }
  point.format.scale = place.real(spec, "scale", prefix, 1.0);
  if (point.format.scale == 0.0) place.fail(prefix + "scale", "must not be 0");
  point.format.offset = place.real(spec, "offset", prefix, 0.0);
  return point;
}

// Treats each point as a half-open range within its own table. A uint32 at 100 covers 100 and 101
// and ends at 102, so it clashes with a point at 101 but not with one at 102; equal addresses in
// different tables never clash.
bool overlaps(const RegisterPoint& a, const RegisterPoint& b) {
  if (a.table != b.table) return false;
  const int a_end = a.address + register_count(a.format.type);
  const int b_end = b.address + register_count(b.format.type);
  return a.address < b_end && b.address < a_end;
}

ModbusTcpSource read_modbus(const Place& place, const json& spec) {
  ModbusTcpSource modbus;
  modbus.host = place.text(spec, "host", "");
  if (modbus.host.empty()) place.fail("host", "must not be empty");
  modbus.port = place.whole(spec, "port", "", 502, 1, 65535);
  modbus.unit = place.whole(spec, "unit", "", 1, 0, 255);
  modbus.timeout_ms = place.whole(spec, "timeout_ms", "", 1000, kMinTimeoutMs, kMaxTimeoutMs);
  if (!spec.contains("points")) place.fail("points", "is missing");
  const json& points = spec.at("points");
  if (!points.is_object() || points.empty())
    place.fail("points", "must be an object with at least one quantity");
  // Walks kQuantities rather than the JSON object, so the points come out in the order that
  // ModbusTcpSource promises whatever order the file uses.
  for (const QuantityInfo& quantity : kQuantities) {
    const std::string key(quantity.key);
    if (points.contains(key)) {
      modbus.points.push_back(
          read_point(place, quantity.quantity, points.at(key), "points." + key + "."));
    }
  }
  // The loop above skips keys it does not know, so they are refused here. As the object is not
  // empty, at least one point exists once this has passed.
  for (const auto& [key, value] : points.items()) {
    if (!quantity_named(key)) place.fail("points." + key, "is not one of the six quantities");
  }
  // Compares each pair once. The error is reported on the point later in kQuantities order and
  // names the earlier one as the one it runs into.
  for (std::size_t i = 0; i < modbus.points.size(); ++i) {
    for (std::size_t j = i + 1; j < modbus.points.size(); ++j) {
      if (overlaps(modbus.points[i], modbus.points[j])) {
        place.fail("points." + std::string(info(modbus.points[j].quantity).key) + ".address",
                   "overlaps the registers of " + std::string(info(modbus.points[i].quantity).key));
      }
    }
  }
  return modbus;
}

// "mqtt://host[:port]" or "mqtts://…"; credentials belong in username and
// password, where they are kept out of every list and log.
void read_broker_address(const Place& place, MqttSource& mqtt) {
  // A view into mqtt.url, which must stay unchanged while this function runs. Scheme, trailing
  // slash and host are cut off it step by step.
  std::string_view rest = mqtt.url;
  if (rest.starts_with("mqtt://")) {
    rest.remove_prefix(7);
  } else if (rest.starts_with("mqtts://")) {
    rest.remove_prefix(8);
    mqtt.tls = true;
    // Only the default for the scheme; a port written in the URL replaces it below.
    mqtt.port = 8883;
  } else {
    place.fail("url", "must start with mqtt:// or mqtts://");
  }
  if (rest.ends_with("/")) rest.remove_suffix(1);
  if (rest.find('@') != std::string_view::npos) {
    place.fail("url", "must not carry a user name or password (use username and password)");
  }
  if (rest.find('/') != std::string_view::npos) place.fail("url", "must be only mqtt://host:port");
  std::string_view port_text;
  // An IPv6 address needs brackets because it contains colons itself: "[::1]:1884" gives the host
  // "::1" and the port text "1884". After the bracket only a colon or the end may follow.
  if (rest.starts_with("[")) {
    const std::size_t close = rest.find(']');
    if (close == std::string_view::npos) place.fail("url", "has an unclosed [");
    mqtt.host = std::string(rest.substr(1, close - 1));
    rest.remove_prefix(close + 1);
    if (rest.starts_with(":"))
      port_text = rest.substr(1);
    else if (!rest.empty())
      place.fail("url", "must be only mqtt://host:port");
  } else {
    // Without a colon find() returns npos, and substr then takes the whole rest as the host. With
    // several colons the first one splits, and the port text left over fails the number check
    // below.
    const std::size_t colon = rest.find(':');
    mqtt.host = std::string(rest.substr(0, colon));
    if (colon != std::string_view::npos) port_text = rest.substr(colon + 1);
  }
  if (mqtt.host.empty()) place.fail("url", "names no host");
  // The second test catches "host:", where a colon is present but the port text is empty; it is
  // refused rather than given the default port.
  if (!port_text.empty() || rest.ends_with(":")) {
    int port = 0;
    const auto [end, error] =
        std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
    // from_chars stops at the first character that is not a digit, so the end must be compared
    // too: "1883x" would otherwise pass as 1883.
    if (error != std::errc() || end != port_text.data() + port_text.size() || port < 1 ||
        port > 65535) {
      place.fail("url", "has a port that is not 1 to 65535");
    }
    mqtt.port = port;
  }
}

// The id "plant-a" gives QUORVEX_TELEMETRY_PLANT_A_PASSWORD. The dash is replaced because shells
// do not accept it in variable names.
std::string password_variable(const std::string& id) {
  std::string name = "QUORVEX_TELEMETRY_";
  for (char c : id)
    name += c == '-' ? '_' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return name + "_PASSWORD";
}

MqttSource read_mqtt(const Place& place, const json& spec, const std::string& id,
                     const EnvironmentLookup& env) {
  MqttSource mqtt;
  mqtt.url = place.text(spec, "url", "");
  read_broker_address(place, mqtt);
  mqtt.topic = place.text(spec, "topic", "");
  if (mqtt.topic.empty()) place.fail("topic", "must not be empty");
  mqtt.username = place.text(spec, "username", "", "");
  mqtt.password = place.text(spec, "password", "", "");
  // The lookup may be empty, and then the file's password stands. Otherwise a value it returns
  // replaces the one just read.
  if (env) {
    if (auto from_env = env(password_variable(id))) mqtt.password = *from_env;
  }
  if (!spec.contains("fields")) place.fail("fields", "is missing");
  const json& fields = spec.at("fields");
  if (!fields.is_object() || fields.empty())
    place.fail("fields", "must be an object with at least one quantity");
  for (const auto& [key, value] : fields.items()) {
    const auto quantity = quantity_named(key);
    if (!quantity) place.fail("fields." + key, "is not one of the six quantities");
    if (!value.is_string() || value.get<std::string>().empty()) {
      place.fail("fields." + key, "must name a field of the payload");
    }
    // The quantity's enum value is the index into the array; entries left empty mark quantities
    // that this source does not measure.
    mqtt.fields[static_cast<std::size_t>(*quantity)] = value.get<std::string>();
  }
  return mqtt;
}

SourceConfig read_source(const json& spec, std::size_t index, const EnvironmentLookup& env) {
  // Until the id has been read and accepted, errors name the entry by its position counted from 1,
  // so the first is "#1".
  const Place unnamed("#" + std::to_string(index + 1));
  if (!spec.is_object()) unnamed.fail("sources", "entries must be objects");
  const std::string id = unnamed.text(spec, "id", "");
  if (!valid_id(id)) {
    unnamed.fail("id", "must be 1 to 64 lower-case letters, digits, '-' or '_'");
  }
  const Place place(id);
  const std::string protocol = place.text(spec, "protocol", "");
  // The protocol decides which fields are known, so a field of the other protocol, such as "topic"
  // on a Modbus source, is refused and not ignored. A field added to a reader must be added to its
  // list here as well.
  if (protocol == "modbus-tcp") {
    place.refuse_unknown(spec,
                         {"id", "name", "site_type", "protocol", "host", "port", "unit",
                          "poll_seconds", "timeout_ms", "points"},
                         "");
  } else if (protocol == "mqtt") {
    place.refuse_unknown(spec,
                         {"id", "name", "site_type", "protocol", "url", "topic", "username",
                          "password", "poll_seconds", "fields"},
                         "");
  } else {
    place.fail("protocol", "must be \"modbus-tcp\" or \"mqtt\"");
  }
  SourceConfig source;
  source.id = id;
  source.name = place.text(spec, "name", "", id);
  source.site_type = place.text(spec, "site_type", "");
  if (std::find(kSiteTypes.begin(), kSiteTypes.end(), source.site_type) == kSiteTypes.end()) {
    place.fail("site_type", "must be one of park, factory, substation, datacenter");
  }
  source.poll_seconds = place.whole(spec, "poll_seconds", "", 30, kMinPollSeconds, kMaxPollSeconds);
  if (protocol == "modbus-tcp") {
    source.link = read_modbus(place, spec);
  } else {
    source.link = read_mqtt(place, spec, id, env);
  }
  return source;
}

}  // namespace

// Returns a pointer into the sources vector, or null when no id matches. It stays valid only while
// that vector is neither changed nor destroyed.
const SourceConfig* TelemetryConfig::find(std::string_view id) const {
  for (const SourceConfig& source : sources) {
    if (source.id == id) return &source;
  }
  return nullptr;
}

TelemetryConfig parse_telemetry_config(const std::string& section_json,
                                       const EnvironmentLookup& env) {
  TelemetryConfig config;
  if (section_json.empty()) return config;
  const Place section("");
  // With exceptions turned off, malformed text comes back as a discarded value, so it ends in the
  // same ConfigError as a root that is not an object.
  const json root = json::parse(section_json, nullptr, false);
  if (root.is_discarded() || !root.is_object()) section.fail("telemetry", "must be an object");
  section.refuse_unknown(root, {"retention_days", "sources"}, "");
  config.retention_days =
      section.whole(root, "retention_days", "", 90, kMinRetentionDays, kMaxRetentionDays);
  if (!root.contains("sources")) return config;
  const json& sources = root.at("sources");
  if (!sources.is_array()) section.fail("sources", "must be a list");
  for (std::size_t i = 0; i < sources.size(); ++i) {
    SourceConfig source = read_source(sources[i], i, env);
    // Checked before the entry is added, since find() would otherwise match the source itself.
    if (config.find(source.id)) Place(source.id).fail("id", "is used by another source");
    config.sources.push_back(std::move(source));
  }
  // Counts after reading all entries so that the message can give the full number; MQTT sources do
  // not count towards the limit.
  const auto modbus = std::count_if(config.sources.begin(), config.sources.end(),
                                    [](const SourceConfig& s) { return s.is_modbus(); });
  if (static_cast<std::size_t>(modbus) > kMaxModbusSources) {
    section.fail("sources", "may hold at most " + std::to_string(kMaxModbusSources) +
                                " Modbus TCP sources per server (this one has " +
                                std::to_string(modbus) + ")");
  }
  return config;
}

}  // namespace quorvex::server::telemetry
