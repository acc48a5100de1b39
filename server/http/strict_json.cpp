#include "http/strict_json.hpp"

#include <string>
#include <unordered_set>
#include <vector>

namespace quorvex::server {

namespace {

using nlohmann::json;

// Builds the value from the reader's events, as nlohmann's own DOM builder
// does, but refuses a repeated key (one hash set per open object, so the
// check is linear) and stops at the first event past the limits. nlohmann's
// callback parser is not used: it rescans each array at every object end.
class StrictBuilder : public nlohmann::json_sax<json> {
 public:
  explicit StrictBuilder(const JsonShapeLimits& limits) : limits_(limits) {}

  bool null() override { return add(json(nullptr)); }
  bool boolean(bool value) override { return add(json(value)); }
  bool number_integer(number_integer_t value) override { return add(json(value)); }
  bool number_unsigned(number_unsigned_t value) override { return add(json(value)); }
  bool number_float(number_float_t value, const string_t&) override { return add(json(value)); }
  bool string(string_t& value) override { return add(json(std::move(value))); }
  bool binary(binary_t&) override { return false; }  // never produced from text

  bool start_object(std::size_t) override { return open(json::object()); }
  bool key(string_t& value) override {
    Open& object = open_.back();
    if (!object.keys.insert(value).second) return false;
    object.pending_key = std::move(value);
    return true;
  }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(json::array()); }
  bool end_array() override { return close(); }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

  json take() { return std::move(root_); }

 private:
  struct Open {
    json* value;
    std::unordered_set<std::string> keys;  // objects only
    std::string pending_key;
  };

  // Places `value` where the reader stands; the new value's address.
  json* place(json&& value) {
    if (++values_ > limits_.max_values) return nullptr;
    if (open_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    json& parent = *open_.back().value;
    if (parent.is_array()) {
      parent.push_back(std::move(value));
      return &parent.back();
    }
    return &(parent[open_.back().pending_key] = std::move(value));
  }

  bool add(json&& value) { return place(std::move(value)) != nullptr; }

  bool open(json&& empty) {
    if (open_.size() >= limits_.max_depth) return false;
    json* placed = place(std::move(empty));
    if (placed == nullptr) return false;
    open_.push_back({placed, {}, {}});
    return true;
  }

  bool close() {
    open_.pop_back();
    return true;
  }

  const JsonShapeLimits& limits_;
  json root_;
  std::vector<Open> open_;
  std::size_t values_ = 0;
};

}  // namespace

std::optional<json> parse_strict_json(std::string_view text, const JsonShapeLimits& limits) {
  StrictBuilder builder(limits);
  if (!json::sax_parse(text, &builder, json::input_format_t::json, /*strict=*/true)) {
    return std::nullopt;
  }
  return builder.take();
}

}  // namespace quorvex::server
