// How the fake upstream should answer one request.
//
// A scenario is a name with optional ":"-separated numbers, chosen per request
// by (first match wins) a marker "[[scenario:NAME]]" in the last user message,
// the request header "X-Fake-Scenario", the scenario set by POST /__scenario,
// or the --scenario option.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fake_upstream {

enum class ScenarioKind {
  normal,          // role-only chunk, text chunks, finish-only chunk, [DONE]
  split_events,    // events cut into pieces across writes, two events in one write
  split_utf8,      // a Chinese character's bytes split across two writes
  crlf,            // CRLF line ends, comments, event/id fields, multi-line data
  keepalive,       // ": keep-alive" comments between events
  error_event,     // some text, then an error event, then the end
  drop,            // some text, then the connection is cut
  slow_start,      // waits (arg 1, ms, default 1500) before answering
  slow,            // one chunk per (arg 1, ms, default 200), (arg 2, default 100) chunks
  stall,           // one chunk, then silence (arg 1, ms, default 30000) and a cut
  http_error,      // status (arg 1, e.g. 500) with an error body
  finish_no_done,  // ends after finish_reason without [DONE]
  truncated,       // ends cleanly after some text, without finish_reason or [DONE]
  bench,           // (arg 1) chunks every (arg 2) ms, each stamped with "fake_sent_ns"
  not_json,        // some text, an event that is not JSON, more text, [DONE]
  long_answer,     // a Markdown report of (arg 1, default 30000) characters in pieces of
                   // (arg 2, default 8) characters, one every (arg 3, default 1) ms
};

struct Scenario {
  ScenarioKind kind = ScenarioKind::normal;
  std::vector<long> args;
  long arg(std::size_t index, long fallback) const {
    return index < args.size() ? args[index] : fallback;
  }
};

// "slow:100:20" → slow with args {100, 20}; nothing for an unknown name.
std::optional<Scenario> parse_scenario(std::string_view text);

// The marker "[[scenario:NAME]]" inside `text`, if any.
std::optional<std::string> scenario_marker(std::string_view text);

// All names, for --help.
std::string scenario_names();

}  // namespace fake_upstream
