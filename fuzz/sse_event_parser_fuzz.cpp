// The provider stream parser: the first byte picks where the stream is cut
// into network reads, the rest is the stream. However it is cut, the same
// events come out, and a small line limit stops the parser instead of
// letting it grow.
#include <string>
#include <vector>

#include "fuzz_check.hpp"
#include "proxy/sse_event_parser.hpp"

using quorvex::fuzz::expect;
using quorvex::server::SseEvent;
using quorvex::server::SseEventParser;

namespace {

struct Outcome {
  std::vector<SseEvent> events;
  bool overflowed = false;
};

// Feeds `stream` in reads of `read_size` bytes (0: all at once).
Outcome parse(std::string_view stream, std::size_t read_size, std::size_t max_line) {
  Outcome outcome;
  SseEventParser parser(
      [&](const SseEvent& event) {
        outcome.events.push_back(event);
        return event.data != "[STOP]";  // a consumer that stops early
      },
      max_line);
  if (read_size == 0) read_size = stream.size() + 1;
  for (std::size_t at = 0; at < stream.size(); at += read_size) {
    if (!parser.feed(stream.substr(at, read_size))) break;
  }
  outcome.overflowed = parser.overflowed();
  return outcome;
}

bool same_events(const Outcome& a, const Outcome& b) {
  if (a.overflowed != b.overflowed || a.events.size() != b.events.size()) return false;
  for (std::size_t i = 0; i < a.events.size(); ++i) {
    if (a.events[i].type != b.events[i].type || a.events[i].data != b.events[i].data) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t read_size = 1 + data[0] % 17;
  const std::string_view stream = quorvex::fuzz::as_text(data + 1, size - 1);

  for (const std::size_t max_line : {std::size_t{4} << 20, std::size_t{64}}) {
    const Outcome whole = parse(stream, 0, max_line);
    const Outcome in_pieces = parse(stream, read_size, max_line);
    const Outcome bytewise = parse(stream, 1, max_line);
    expect(same_events(whole, in_pieces), "events depend on how the stream was cut");
    expect(same_events(whole, bytewise), "events differ when fed one byte at a time");
    for (const SseEvent& event : whole.events) {
      expect(event.data.size() <= max_line, "an event outgrew the line limit");
      expect(event.data.find('\r') == std::string::npos, "a CR inside event data");
    }
  }
  return 0;
}
