/*
 * Connects the transport and the AI routes to the access log and the metrics, and answers the two
 * operator endpoints. Finished requests arrive through the completion hook, AI events through
 * callbacks, and both update the same metrics object that each /metrics request renders. The hook
 * and the callbacks hold a plain pointer to Operations, so it must stay at its address for as long
 * as they can be called.
 */
#include "cli/operations.hpp"

#include <chrono>
#include <filesystem>
#include <iostream>

namespace quorvex::server {
namespace {

// Null stands for "no access log"; the other methods test for it before use.
std::unique_ptr<AccessLog> open_access_log(const std::string& target) {
  if (target.empty()) return nullptr;
  if (target == "-") return std::make_unique<AccessLog>(std::cout);
  return std::make_unique<AccessLog>(std::filesystem::path(target));
}

}  // namespace

Operations::Operations(const Settings& settings)
    : access_log_(open_access_log(settings.access_log)) {}

void Operations::reopen_access_log() {
  if (!access_log_) return;
  // Runs on the signal waiter thread, where an escaping exception would end the whole process.
  try {
    access_log_->reopen();
  } catch (const std::exception& error) {
    std::cerr << "quorvex-server: " << error.what() << "; still writing to the old file"
              << std::endl;
  }
}

void Operations::watch(HttpServer& http) {
  http.add_completion_hook([this](const RequestRecord& record) {
    if (access_log_) {
      AccessLogEntry entry;
      entry.time = std::chrono::system_clock::now();
      entry.client_address = record.client_address;
      entry.method = record.method;
      entry.target = record.path;
      entry.status = record.status;
      entry.bytes = record.bytes_sent;
      entry.duration = record.duration;
      entry.user_id = record.user_id;
      access_log_->write(entry);
    }
    // Scrapes of the metrics listener are not traffic of the service.
    if (record.route == kMetricsPath) return;
    // The return above comes after the log write, so a scrape is still logged but not counted.
    // Durations go in as fractional seconds: 250 ms becomes 0.25.
    metrics_.request_done(record.route, record.status,
                          std::chrono::duration<double>(record.duration).count());
  });
}

AiEvents Operations::ai_events() {
  AiEvents events;
  events.stream_opened = [this] { metrics_.stream_opened(); };
  events.stream_closed = [this] { metrics_.stream_closed(); };
  events.upstream_error = [this](const std::string& provider) {
    metrics_.upstream_error(provider);
  };
  events.limit_refused = [this](const std::string& limit) { metrics_.limit_refused(limit); };
  events.unreadable_event = [this](const std::string& provider) {
    metrics_.unreadable_event(provider);
  };
  return events;
}

RouteHandler Operations::metrics_answer() {
  return answer_with([this](const Request&) {
    Response response;
    response.set_content(metrics_.render(), "text/plain; version=0.0.4; charset=utf-8");
    return response;
  });
}

RouteHandler readiness_answer(Storage& storage) {
  return answer_with([&storage](const Request&) {
    Response response;
    // Both failures share status 503, and only the body tells them apart; ready keeps the
    // response's default status.
    switch (database_readiness(storage)) {
      case Readiness::ready:
        response.set_content("ready\n", "text/plain; charset=utf-8");
        break;
      case Readiness::unreachable:
        response.status = 503;
        response.set_content("the database does not answer\n", "text/plain; charset=utf-8");
        break;
      case Readiness::read_only:
        response.status = 503;
        response.set_content("the database cannot be written\n", "text/plain; charset=utf-8");
        break;
    }
    // Keeps caches from replaying an old answer after the database's state has changed.
    response.headers.set("Cache-Control", "no-store");
    return response;
  });
}

}  // namespace quorvex::server
