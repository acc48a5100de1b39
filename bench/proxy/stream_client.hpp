// A client that reads a streamed chat answer event by event, noting for each
// stamped chunk how long it took from the fake provider's write to here.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace quorvex::bench {

struct StreamRun {
  bool ok = false;  // got an answer and read it to its end (or to `stop`)
  int status = 0;
  std::vector<std::int64_t> delays_ns;  // per stamped chunk: arrival - fake_sent_ns
  long chunks = 0;                      // events received
};

// POSTs `body` (with an optional bearer token and scenario header) and reads
// the event stream until it ends or `stop` becomes true.
StreamRun read_stream(int port, const std::string& path, const std::string& body,
                      const std::string& token, const std::string& scenario_header,
                      const std::atomic<bool>* stop = nullptr);

std::int64_t now_ns();

}  // namespace quorvex::bench
