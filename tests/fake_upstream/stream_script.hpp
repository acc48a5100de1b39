// What the fake writes for a streamed answer: a list of steps that the HTTP
// layer carries out one by one, each write going out as its own TCP segment.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "chat_chunks.hpp"
#include "scenario.hpp"

namespace fake_upstream {

struct StreamStep {
  enum class Kind {
    write,  // send `bytes`
    pause,  // wait `millis` (ends early when the reader has gone)
    cut,    // close the connection without ending the answer
  };
  Kind kind = Kind::write;
  std::string bytes;
  long millis = 0;
  // bench: the chunk to send, stamped with the send time as "fake_sent_ns".
  std::optional<nlohmann::json> stamped_chunk;
};

std::vector<StreamStep> stream_script(const Scenario& scenario, const AnswerContext& context);

}  // namespace fake_upstream
