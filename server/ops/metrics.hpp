// Counters, gauges and histograms in the Prometheus text format (version
// 0.0.4), for the /metrics listener. A metric family is created once (name,
// help, label names); each set of label values gets its own series on first
// use. Updating a series is lock-free; looking one up takes a short lock.
//
// What the server records (wired in with the HTTP core):
//   quorvex_http_requests_total{route,status}          counter
//   quorvex_http_request_seconds{route}                 histogram
//   quorvex_open_streams                                gauge
//   quorvex_upstream_errors_total{provider}             counter
//   quorvex_limit_refusals_total{limit}                 counter
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace quorvex::server {

using LabelValues = std::vector<std::string>;

class Counter {
 public:
  void add(std::uint64_t amount = 1) { value_.fetch_add(amount, std::memory_order_relaxed); }
  std::uint64_t value() const { return value_.load(std::memory_order_relaxed); }

 private:
  std::atomic<std::uint64_t> value_{0};
};

class Gauge {
 public:
  void add(std::int64_t amount) { value_.fetch_add(amount, std::memory_order_relaxed); }
  void set(std::int64_t value) { value_.store(value, std::memory_order_relaxed); }
  std::int64_t value() const { return value_.load(std::memory_order_relaxed); }

 private:
  std::atomic<std::int64_t> value_{0};
};

class Histogram {
 public:
  explicit Histogram(std::vector<double> upper_bounds);
  void observe(double value);

  const std::vector<double>& upper_bounds() const { return bounds_; }
  // Per bucket (not cumulative), then the count above the last bound.
  std::vector<std::uint64_t> bucket_counts() const;
  double sum() const;
  std::uint64_t count() const { return count_.load(std::memory_order_relaxed); }

 private:
  std::vector<double> bounds_;
  std::unique_ptr<std::atomic<std::uint64_t>[]> buckets_;  // bounds_.size() + 1
  std::atomic<std::uint64_t> count_{0};
  std::atomic<std::uint64_t> sum_micros_{0};  // sums kept in millionths, lock-free
};

// Request latencies: 1 ms to 10 min (a stream lasts minutes).
std::vector<double> latency_buckets();

template <typename Metric>
class Family {
 public:
  Family(std::string name, std::string help, std::vector<std::string> label_names,
         std::vector<double> bounds = {});
  // The series for these label values (as many as label names). Throws
  // std::invalid_argument on a wrong count.
  Metric& with(const LabelValues& values);
  Metric& with() { return with(LabelValues{}); }

  const std::string& name() const { return name_; }
  const std::string& help() const { return help_; }
  const std::vector<std::string>& label_names() const { return label_names_; }
  // A snapshot of the series, ordered by label values.
  std::vector<std::pair<LabelValues, const Metric*>> series() const;

 private:
  std::string name_, help_;
  std::vector<std::string> label_names_;
  std::vector<double> bounds_;
  mutable std::mutex mutex_;
  std::map<LabelValues, std::unique_ptr<Metric>> series_;
};

class MetricsRegistry {
 public:
  // Names must be valid Prometheus names and unique; throws std::invalid_argument.
  Family<Counter>& counter(const std::string& name, const std::string& help,
                           std::vector<std::string> label_names = {});
  Family<Gauge>& gauge(const std::string& name, const std::string& help,
                       std::vector<std::string> label_names = {});
  Family<Histogram>& histogram(const std::string& name, const std::string& help,
                               std::vector<std::string> label_names,
                               std::vector<double> upper_bounds);

  // Everything, in the Prometheus text format.
  std::string render() const;

 private:
  void claim(const std::string& name, const std::vector<std::string>& label_names);

  mutable std::mutex mutex_;
  std::map<std::string, std::unique_ptr<Family<Counter>>> counters_;
  std::map<std::string, std::unique_ptr<Family<Gauge>>> gauges_;
  std::map<std::string, std::unique_ptr<Family<Histogram>>> histograms_;
};

}  // namespace quorvex::server
