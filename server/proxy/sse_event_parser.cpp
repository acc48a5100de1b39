/*
 * Cuts the incoming bytes into lines and gathers their fields in event_, which a blank line hands
 * to the callback. All state lives in members, so a read may end anywhere, even between CR and LF.
 * Once the callback declines or the size limit is reached, parsing stays stopped.
 */
#include "proxy/sse_event_parser.hpp"

namespace quorvex::server {

SseEventParser::SseEventParser(std::function<bool(const SseEvent&)> on_event,
                               std::size_t max_line_bytes)
    : on_event_(std::move(on_event)), max_line_bytes_(max_line_bytes) {}

bool SseEventParser::feed(std::string_view bytes) {
  for (const char c : bytes) {
    if (stopped_) return false;
    if (after_cr_) {
      after_cr_ = false;
      if (c == '\n') continue;
    }
    if (c == '\r' || c == '\n') {
      after_cr_ = c == '\r';
      if (!end_line()) stopped_ = true;
    } else if (line_.size() + event_.data.size() < max_line_bytes_) {
      // The limit covers this line plus the data already gathered, so an event of many short lines
      // is bounded too.
      line_.push_back(c);
    } else {
      overflowed_ = stopped_ = true;
    }
  }
  return !stopped_;
}

bool SseEventParser::end_line() {
  std::string line;
  line.swap(line_);
  if (line.empty()) return dispatch();
  if (line[0] == ':') return true;  // a comment, e.g. ": keep-alive"

  std::string_view field = line;
  std::string_view value;
  if (const std::size_t colon = field.find(':'); colon != std::string_view::npos) {
    value = field.substr(colon + 1);
    field = field.substr(0, colon);
    if (value.starts_with(' ')) value.remove_prefix(1);
  }
  if (field == "data") {
    // Asks has_data_, not whether the text is empty: an empty `data:` line followed by `data: x`
    // gives "\nx".
    if (has_data_) event_.data.push_back('\n');
    event_.data.append(value);
    has_data_ = true;
  } else if (field == "event") {
    event_.type = value;
  }
  return true;  // `id`, `retry` and unknown fields carry nothing for us
}

bool SseEventParser::dispatch() {
  SseEvent event = std::move(event_);
  const bool had_data = has_data_;
  event_ = {};
  has_data_ = false;
  if (!had_data) return true;
  return on_event_(event);
}

}  // namespace quorvex::server
