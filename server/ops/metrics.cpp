/*
 * Keeps metrics in memory and prints them as text on demand. A registry owns families by name, and
 * a family owns its series by label values; both add entries and never remove them, so the
 * references and pointers they hand out stay valid while the registry lives. Recording a value
 * touches only atomics inside a series, while mutexes guard the maps. Rendering holds the
 * registry's mutex and takes the families' mutexes one after another, so code that holds a
 * family's mutex must not call into the registry.
 */
#include "ops/metrics.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string_view>

namespace quorvex::server {
namespace {

// [a-zA-Z_][a-zA-Z0-9_]*, with ':' among the letters when `colons`. (Checked by
// hand: <regex> alone made this file take ten times as long to build.)
bool is_identifier(std::string_view name, bool colons) {
  if (name.empty()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    const bool letter =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || (colons && c == ':');
    const bool digit = c >= '0' && c <= '9';
    if (!letter && !(digit && i > 0)) return false;
  }
  return true;
}

bool valid_name(const std::string& name) { return is_identifier(name, true); }

// Prometheus reserves label names starting with two underscores for its own use, and colons are
// allowed in metric names only.
bool valid_label_name(const std::string& name) {
  return is_identifier(name, false) && !name.starts_with("__");
}

std::string escape_label_value(const std::string& value) {
  std::string out;
  for (const char c : value) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '"') {
      out += "\\\"";
    } else if (c == '\n') {
      out += "\\n";
    } else {
      out += c;
    }
  }
  return out;
}

// Differs from escape_label_value in leaving double quotes alone, since help text isn't quoted in
// the output.
std::string escape_help(const std::string& help) {
  std::string out;
  for (const char c : help) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else {
      out += c;
    }
  }
  return out;
}

std::string number(double value) {
  // printf would write "inf", while the text format spells infinity with a sign and a capital.
  if (std::isinf(value)) return value > 0 ? "+Inf" : "-Inf";
  // The shortest form that reads back as the same value ("0.1", not 0.10000000000000001).
  char text[40];
  // 17 significant digits are enough to restore any IEEE double, so the last round needs no check
  // after it. 0.1 already passes at 15.
  for (int precision = 15; precision <= 17; ++precision) {
    std::snprintf(text, sizeof text, "%.*g", precision, value);
    if (std::strtod(text, nullptr) == value) break;
  }
  return text;
}

// {a="1",b="2"} with an optional extra pair (the histogram's le).
std::string label_text(const std::vector<std::string>& names, const LabelValues& values,
                       const std::string& extra_name = "", const std::string& extra_value = "") {
  std::string out;
  // Relies on there being a value for each name, which Family::with has checked before a series
  // exists.
  for (std::size_t i = 0; i < names.size(); ++i) {
    out += (out.empty() ? "" : ",") + names[i] + "=\"" + escape_label_value(values[i]) + "\"";
  }
  // The extra value goes in unescaped: the one caller that passes it gives a formatted number or
  // "+Inf".
  if (!extra_name.empty()) {
    out += (out.empty() ? "" : ",") + extra_name + "=\"" + extra_value + "\"";
  }
  // A series without labels gets no braces at all.
  return out.empty() ? "" : "{" + out + "}";
}

template <typename Metric>
void header(std::string& out, const Family<Metric>& family, const char* type) {
  out += "# HELP " + family.name() + " " + escape_help(family.help()) + "\n";
  out += "# TYPE " + family.name() + " " + type + "\n";
}

}  // namespace

// One slot more than there are bounds, for values above the last bound. Empty bounds are accepted
// and leave just that slot.
Histogram::Histogram(std::vector<double> upper_bounds)
    : bounds_(std::move(upper_bounds)),
      buckets_(std::make_unique<std::atomic<std::uint64_t>[]>(bounds_.size() + 1)) {
  // observe searches the bounds by halving, which needs them sorted, and two equal bounds would
  // print the same le label twice within one series.
  if (!std::is_sorted(bounds_.begin(), bounds_.end()) ||
      std::adjacent_find(bounds_.begin(), bounds_.end()) != bounds_.end()) {
    throw std::invalid_argument("histogram bounds must rise strictly");
  }
}

void Histogram::observe(double value) {
  // Finds the first bound not below the value, so a value equal to a bound counts under it, as le
  // (less or equal) demands. With bounds 0.1 and 0.5, the value 0.1 goes to slot 0, 0.3 to slot 1
  // and 2 to slot 2.
  const auto bucket = static_cast<std::size_t>(
      std::lower_bound(bounds_.begin(), bounds_.end(), value) - bounds_.begin());
  // Relaxed order keeps each increment atomic but promises nothing about the order in which a
  // concurrent reader sees these updates.
  buckets_[bucket].fetch_add(1, std::memory_order_relaxed);
  count_.fetch_add(1, std::memory_order_relaxed);
  // The sum is unsigned, so zero and negative values are counted in a bucket but left out of it.
  // 0.25 adds 250000 millionths, which sum() divides back.
  if (value > 0) {
    sum_micros_.fetch_add(static_cast<std::uint64_t>(std::llround(value * 1e6)),
                          std::memory_order_relaxed);
  }
}

std::vector<std::uint64_t> Histogram::bucket_counts() const {
  std::vector<std::uint64_t> counts(bounds_.size() + 1);
  for (std::size_t i = 0; i < counts.size(); ++i) {
    counts[i] = buckets_[i].load(std::memory_order_relaxed);
  }
  return counts;
}

double Histogram::sum() const {
  return static_cast<double>(sum_micros_.load(std::memory_order_relaxed)) / 1e6;
}

std::vector<double> latency_buckets() {
  return {0.001, 0.0025, 0.005, 0.01, 0.025, 0.05, 0.1, 0.25, 0.5,
          1,     2.5,    5,     10,   30,    60,   120, 300,  600};
}

template <typename Metric>
Family<Metric>::Family(std::string name, std::string help, std::vector<std::string> label_names,
                       std::vector<double> bounds)
    : name_(std::move(name)),
      help_(std::move(help)),
      label_names_(std::move(label_names)),
      bounds_(std::move(bounds)) {}

template <typename Metric>
Metric& Family<Metric>::with(const LabelValues& values) {
  // Needs no lock, because the label names don't change after construction.
  if (values.size() != label_names_.size()) {
    throw std::invalid_argument(name_ + ": " + std::to_string(label_names_.size()) +
                                " label values expected");
  }
  std::lock_guard lock(mutex_);
  // The first use of a set of values inserts an empty slot, filled below under the same lock, so
  // two threads asking at once get the same series. Order matters: {"a","b"} and {"b","a"} are
  // different keys.
  auto& slot = series_[values];
  if (!slot) {
    // Counters and gauges are built without arguments, while each histogram needs its own copy of
    // the family's bounds.
    if constexpr (std::is_same_v<Metric, Histogram>) {
      slot = std::make_unique<Histogram>(bounds_);
    } else {
      slot = std::make_unique<Metric>();
    }
  }
  return *slot;
}

template <typename Metric>
std::vector<std::pair<LabelValues, const Metric*>> Family<Metric>::series() const {
  std::lock_guard lock(mutex_);
  std::vector<std::pair<LabelValues, const Metric*>> out;
  // Label values are copied but metrics are passed as pointers, so a caller reads their current
  // numbers after the lock is gone.
  for (const auto& [values, metric] : series_) out.emplace_back(values, metric.get());
  return out;
}

// The member templates are defined in this source file, so other files can link only against the
// types instantiated here; a new metric type needs its own line.
template class Family<Counter>;
template class Family<Gauge>;
template class Family<Histogram>;

// Reads all three maps without locking, so the caller must hold mutex_ and keep it until the
// family is stored.
void MetricsRegistry::claim(const std::string& name, const std::vector<std::string>& label_names) {
  if (!valid_name(name)) throw std::invalid_argument("not a metric name: " + name);
  for (const std::string& label : label_names) {
    // "le" is the label render adds to histogram buckets; it is refused for the other kinds too.
    if (!valid_label_name(label) || label == "le") {
      throw std::invalid_argument(name + ": not a label name: " + label);
    }
  }
  // The three maps share one set of names, because the output puts all kinds in one text.
  if (counters_.count(name) || gauges_.count(name) || histograms_.count(name)) {
    throw std::invalid_argument("metric registered twice: " + name);
  }
}

Family<Counter>& MetricsRegistry::counter(const std::string& name, const std::string& help,
                                          std::vector<std::string> label_names) {
  std::lock_guard lock(mutex_);
  claim(name, label_names);
  // claim has just ruled out this name, so the entry is new and no family already handed out gets
  // replaced.
  auto& family = counters_[name];
  family = std::make_unique<Family<Counter>>(name, help, std::move(label_names));
  return *family;
}

Family<Gauge>& MetricsRegistry::gauge(const std::string& name, const std::string& help,
                                      std::vector<std::string> label_names) {
  std::lock_guard lock(mutex_);
  claim(name, label_names);
  auto& family = gauges_[name];
  family = std::make_unique<Family<Gauge>>(name, help, std::move(label_names));
  return *family;
}

Family<Histogram>& MetricsRegistry::histogram(const std::string& name, const std::string& help,
                                              std::vector<std::string> label_names,
                                              std::vector<double> upper_bounds) {
  Histogram check(upper_bounds);  // refuses bad bounds before anything is registered
  std::lock_guard lock(mutex_);
  claim(name, label_names);
  auto& family = histograms_[name];
  family = std::make_unique<Family<Histogram>>(name, help, std::move(label_names),
                                               std::move(upper_bounds));
  return *family;
}

std::string MetricsRegistry::render() const {
  std::lock_guard lock(mutex_);
  std::string out;
  for (const auto& [name, family] : counters_) {
    header(out, *family, "counter");
    for (const auto& [values, counter] : family->series()) {
      out += name + label_text(family->label_names(), values) + " " +
             std::to_string(counter->value()) + "\n";
    }
  }
  for (const auto& [name, family] : gauges_) {
    header(out, *family, "gauge");
    for (const auto& [values, gauge] : family->series()) {
      out += name + label_text(family->label_names(), values) + " " +
             std::to_string(gauge->value()) + "\n";
    }
  }
  // Each histogram series becomes one line per bucket, then its sum and its count.
  for (const auto& [name, family] : histograms_) {
    header(out, *family, "histogram");
    for (const auto& [values, histogram] : family->series()) {
      const auto counts = histogram->bucket_counts();
      std::uint64_t cumulative = 0;
      for (std::size_t i = 0; i < counts.size(); ++i) {
        // Slots hold separate counts, but the format wants running totals: slots of 2, 1 and 3 are
        // printed as 2, 3 and 6.
        cumulative += counts[i];
        // The slot past the last bound has no number of its own and is labelled +Inf.
        const std::string le =
            i < histogram->upper_bounds().size() ? number(histogram->upper_bounds()[i]) : "+Inf";
        out += name + "_bucket" + label_text(family->label_names(), values, "le", le) + " " +
               std::to_string(cumulative) + "\n";
      }
      out += name + "_sum" + label_text(family->label_names(), values) + " " +
             number(histogram->sum()) + "\n";
      out += name + "_count" + label_text(family->label_names(), values) + " " +
             std::to_string(histogram->count()) + "\n";
    }
  }
  return out;
}

}  // namespace quorvex::server
