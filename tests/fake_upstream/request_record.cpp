/*
 * Turns each request the fake receives into a JSON record and keeps the latest record, a bounded
 * history and running counters. The record is built before the mutex is taken, so the lock covers
 * just the update of the shared state. Readers take the same mutex and return copies, so they see
 * the history and the counters of one moment.
 */
#include "request_record.hpp"

#include "http/multipart.hpp"

namespace fake_upstream {

using nlohmann::json;

void RequestRecord::remember(const quorvex::server::Request& req) {
  json record = {{"method", req.method}, {"path", req.path}};
  json headers = json::object();
  // Names are lowered so that tests need not know the sender's spelling. Fields whose names differ
  // just in case share one key, and the last value wins.
  for (const auto& [name, value] : req.headers.fields()) {
    std::string lower = name;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    headers[lower] = value;
  }
  record["headers"] = std::move(headers);
  record["body_bytes"] = req.body.size();
  if (const auto form = quorvex::server::parse_multipart(req)) {
    json parts = json::array();
    for (const auto& part : *form) {
      json entry = {{"name", part.name},
                    {"filename", part.filename},
                    {"content_type", part.content_type},
                    {"size", part.content.size()}};
      // A part without a file name is a plain form field, so its text is kept; for a file the size
      // has to do.
      if (part.filename.empty()) entry["value"] = part.content;
      parts.push_back(std::move(entry));
    }
    record["parts"] = std::move(parts);
  } else {
    // With exceptions off, a body that is not JSON gives a discarded value, which is then replaced
    // by the raw text. An empty body ends up as an empty string this way.
    record["body"] = json::parse(req.body, nullptr, false);
    if (record["body"].is_discarded()) record["body"] = req.body;
  }
  const std::lock_guard lock(mutex_);
  recent_.push_back(record);
  // One record is added per call, so dropping one restores the limit: the 65th pushes out the
  // first.
  if (recent_.size() > kRecentLimit) recent_.pop_front();
  last_ = std::move(record);
  ++requests_;
}

json RequestRecord::last_request() const {
  const std::lock_guard lock(mutex_);
  return last_;
}

json RequestRecord::recent_requests() const {
  const std::lock_guard lock(mutex_);
  return json(recent_);
}

void RequestRecord::stream_started() {
  const std::lock_guard lock(mutex_);
  ++started_;
}

void RequestRecord::stream_completed() {
  const std::lock_guard lock(mutex_);
  ++completed_;
}

void RequestRecord::stream_aborted() {
  const std::lock_guard lock(mutex_);
  ++aborted_;
}

json RequestRecord::stats() const {
  const std::lock_guard lock(mutex_);
  return {{"requests", requests_},
          {"streams_started", started_},
          {"streams_completed", completed_},
          {"streams_aborted", aborted_}};
}

void RequestRecord::reset() {
  const std::lock_guard lock(mutex_);
  last_ = nullptr;
  recent_.clear();
  requests_ = started_ = completed_ = aborted_ = 0;
}

}  // namespace fake_upstream
