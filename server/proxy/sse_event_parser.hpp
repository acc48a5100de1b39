// Incremental parser for a server-sent-event stream as providers send it:
// any line ends (LF, CRLF, CR), comments, `event:`/`id:`/`retry:` fields and
// data split over several `data:` lines or over several network reads.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace quorvex::server {

struct SseEvent {
  std::string type;  // the `event:` field, empty for the default "message"
  std::string data;  // the `data:` lines joined by "\n"
};

class SseEventParser {
 public:
  // `on_event` returns false to stop parsing (the rest of the input is ignored).
  // A line longer than `max_line_bytes` stops parsing too (see `overflowed`).
  explicit SseEventParser(std::function<bool(const SseEvent&)> on_event,
                          std::size_t max_line_bytes = 4 * 1024 * 1024);

  // Feeds the next bytes; false once parsing has stopped.
  bool feed(std::string_view bytes);

  bool overflowed() const { return overflowed_; }

 private:
  bool end_line();
  bool dispatch();

  std::function<bool(const SseEvent&)> on_event_;
  std::size_t max_line_bytes_;
  std::string line_;
  bool after_cr_ = false;  // the last byte was CR: a following LF belongs to it
  bool has_data_ = false;
  bool stopped_ = false;
  bool overflowed_ = false;
  SseEvent event_;
};

}  // namespace quorvex::server
