/*
 * Builds the complete list of writes, pauses and cuts for one streamed answer; nothing is sent or
 * waited for here. stream_script starts from the events of a plain answer, and most scenarios
 * trim, extend or re-cut that list before it becomes steps. The slow, long and bench scenarios
 * ignore it and put their own paced chunks between a role chunk and a finish chunk.
 */
#include "stream_script.hpp"

#include <array>

namespace fake_upstream {

using nlohmann::json;

namespace {

constexpr long kGapMillis = 15;  // enough for each write to arrive as its own read

StreamStep write(std::string bytes) { return {StreamStep::Kind::write, std::move(bytes), 0, {}}; }
StreamStep pause(long millis) { return {StreamStep::Kind::pause, {}, millis, {}}; }
StreamStep cut() { return {StreamStep::Kind::cut, {}, 0, {}}; }

// The events of a plain answer: role-only chunk, text chunks, finish-only chunk.
std::vector<std::string> answer_events(const AnswerContext& context, bool finish) {
  std::vector<std::string> events{sse_event(role_chunk(context))};
  for (const std::string& piece : text_pieces(answer_text(context.model), 4)) {
    events.push_back(sse_event(text_chunk(context, piece)));
  }
  if (finish) events.push_back(sse_event(finish_chunk(context)));
  return events;
}

// A pause follows the last event too, so a cut added afterwards comes one gap later and the text
// before it has time to reach the reader.
void add_events(std::vector<StreamStep>& steps, const std::vector<std::string>& events,
                long gap_millis = kGapMillis) {
  for (const std::string& event : events) {
    steps.push_back(write(event));
    steps.push_back(pause(gap_millis));
  }
}

// The whole stream cut into writes of awkward sizes: events split mid-line,
// mid-"data:" and between the two line feeds, and several events in one write.
void add_split(std::vector<StreamStep>& steps, const std::string& stream) {
  // The sizes are bytes and repeat in a cycle of 347: the cuts fall at 3, 64, 65, 82, 342 and 347,
  // then at 350 and so on. Characters of several bytes can be split as well.
  constexpr std::array<std::size_t, 6> kSizes{3, 61, 1, 17, 260, 5};
  std::size_t at = 0;
  for (std::size_t i = 0; at < stream.size(); ++i) {
    const std::size_t size = kSizes[i % kSizes.size()];
    // substr shortens the last piece to what is left, and the loop condition keeps `at` inside the
    // stream.
    steps.push_back(write(stream.substr(at, size)));
    steps.push_back(pause(kGapMillis));
    at += size;
  }
}

// Cuts inside the first two Chinese characters: after the first byte of one,
// after the second byte of the next.
void add_split_utf8(std::vector<StreamStep>& steps, const std::string& stream) {
  std::vector<std::size_t> cuts;
  for (std::size_t i = 0; i < stream.size() && cuts.size() < 2; ++i) {
    // A byte of the form 1110xxxx leads a three-byte UTF-8 sequence, the length of the common
    // Chinese characters.
    if ((static_cast<unsigned char>(stream[i]) & 0xF0) == 0xE0) {
      // cuts.size() is 0 for the first character and 1 for the second. With characters starting at
      // bytes 100 and 103, the cuts fall at 101 and 105. Skipping two bytes below, plus the loop's
      // own step, lands on the next character.
      cuts.push_back(i + 1 + cuts.size());
      i += 2;
    }
  }
  std::size_t from = 0;
  for (const std::size_t to : cuts) {
    steps.push_back(write(stream.substr(from, to - from)));
    steps.push_back(pause(kGapMillis));
    from = to;
  }
  // With fewer than two such characters there are fewer cuts, and this write carries all that
  // remains.
  steps.push_back(write(stream.substr(from)));
}

// The same answer with the framing liberties the format allows.
std::vector<std::string> crlf_events(const AnswerContext& context) {
  std::vector<std::string> events{": this stream uses CRLF\r\n\r\n"};
  const std::string role = role_chunk(context).dump();
  events.push_back("event: message\r\nid: 1\r\nretry: 3000\r\ndata: " + role + "\r\n\r\n");
  int index = 0;
  for (const std::string& piece : text_pieces(answer_text(context.model), 4)) {
    const std::string payload = text_chunk(context, piece).dump();
    if (index == 1) {
      // One chunk's JSON spread over two data lines (joined by a line feed).
      const std::size_t split = payload.find(",\"created\"");
      // The cut lies between two JSON members, where whitespace is allowed, so the line feed from
      // joining the lines leaves the chunk valid. Inside a string it would break the JSON.
      events.push_back("data: " + payload.substr(0, split) + "\r\ndata: " + payload.substr(split) +
                       "\r\n\r\n");
    } else if (index == 2) {
      events.push_back("data:" + payload + "\r\r");  // no blank after the colon, CR line ends
    } else {
      // The role chunk has id 1, so text chunk 0 gets id 2. Chunks 1 and 2 carry none, and chunk 3
      // continues with id 5.
      events.push_back("id: " + std::to_string(index + 2) + "\r\ndata: " + payload + "\r\n\r\n");
    }
    ++index;
  }
  events.push_back("data: " + finish_chunk(context).dump() + "\r\n\r\n");
  events.push_back("data: [DONE]\r\n\r\n");
  return events;
}

std::string joined(const std::vector<std::string>& events) {
  std::string all;
  for (const std::string& event : events) all += event;
  return all;
}

}  // namespace

std::vector<StreamStep> stream_script(const Scenario& scenario, const AnswerContext& context) {
  std::vector<StreamStep> steps;
  // The list ends with the finish event and has no [DONE] yet, so each case that wants a regular
  // end must add `done` itself.
  std::vector<std::string> events = answer_events(context, true);
  const std::string done = "data: [DONE]\n\n";

  switch (scenario.kind) {
    case ScenarioKind::normal:  // "normal:<ms>" paces the events further apart
      events.push_back(done);
      add_events(steps, events, scenario.arg(0, kGapMillis));
      break;
    case ScenarioKind::slow_start:  // the wait comes before the answer's head
    case ScenarioKind::http_error:  // answered before any stream starts
      events.push_back(done);
      add_events(steps, events);
      break;
    case ScenarioKind::split_events:
      events.push_back(done);
      add_split(steps, joined(events));
      break;
    case ScenarioKind::split_utf8:
      events.push_back(done);
      add_split_utf8(steps, joined(events));
      break;
    case ScenarioKind::crlf:
      add_events(steps, crlf_events(context));
      break;
    case ScenarioKind::keepalive:
      for (const std::string& event : events) {
        steps.push_back(write(": keep-alive\n\n"));
        steps.push_back(pause(kGapMillis));
        // No pause comes after the event, so the next comment is written directly behind it. The
        // comments stand between whole events and never inside one.
        steps.push_back(write(event));
      }
      steps.push_back(write(": keep-alive\n\n" + done));
      break;
    case ScenarioKind::error_event:
      // Keeps the role chunk and the first two text pieces. This relies on an answer of at least
      // two pieces: with one, the finish event would stay in, and with none, resize would add an
      // empty event.
      events.resize(3);
      events.push_back(sse_event({{"error",
                                   {{"message", "模拟的上游错误：模型过载"},
                                    {"type", "server_error"},
                                    {"code", "fake_overloaded"}}}}));
      add_events(steps, events);
      break;
    case ScenarioKind::drop:
      events.resize(3);
      add_events(steps, events);
      steps.push_back(cut());
      break;
    case ScenarioKind::stall:
      // Leaves the role chunk and one text piece, so the reader has seen text before the silence
      // begins.
      events.resize(2);
      add_events(steps, events);
      steps.push_back(pause(scenario.arg(0, 30'000)));
      steps.push_back(cut());
      break;
    case ScenarioKind::finish_no_done:
      add_events(steps, events);
      break;
    case ScenarioKind::truncated:
      // `done` has not been added here, so the last element is the finish event.
      events.pop_back();
      add_events(steps, events);
      break;
    case ScenarioKind::not_json:  // a hole in the middle of the answer
      // Position 2 is behind the role chunk and the first text piece. The event is framed
      // correctly and only its payload is not JSON, so it tests the reader's JSON handling and not
      // its line splitting.
      events.insert(events.begin() + 2, "data: 第二部分。\n\n");
      events.push_back(done);
      add_events(steps, events);
      break;
    case ScenarioKind::slow: {
      steps.push_back(write(sse_event(role_chunk(context))));
      const long count = scenario.arg(1, 100);
      for (long i = 0; i < count; ++i) {
        // The pause precedes each chunk, so the role chunk goes out at once. "slow:100:20" pauses
        // 20 times for 100 ms, about 2 seconds in all.
        steps.push_back(pause(scenario.arg(0, 200)));
        steps.push_back(
            write(sse_event(text_chunk(context, "片段" + std::to_string(i + 1) + " "))));
      }
      steps.push_back(write(sse_event(finish_chunk(context)) + done));
      break;
    }
    case ScenarioKind::long_answer: {
      steps.push_back(write(sse_event(role_chunk(context))));
      const auto characters = static_cast<std::size_t>(scenario.arg(0, 30'000));
      const auto piece_size = static_cast<std::size_t>(scenario.arg(1, 8));
      // With the defaults, 30000 characters in pieces of 8 make about 3750 chunks, so the 1 ms
      // pauses add up to nearly 4 seconds.
      const auto pieces = text_pieces(long_answer_text(context.model, characters), piece_size);
      for (const std::string& piece : pieces) {
        steps.push_back(pause(scenario.arg(2, 1)));
        steps.push_back(write(sse_event(text_chunk(context, piece))));
      }
      steps.push_back(write(sse_event(finish_chunk(context)) + done));
      break;
    }
    case ScenarioKind::bench: {
      steps.push_back(write(sse_event(role_chunk(context))));
      // The count comes first and the gap second, the reverse of "slow".
      const long count = scenario.arg(0, 200);
      for (long i = 0; i < count; ++i) {
        steps.push_back(pause(scenario.arg(1, 10)));
        StreamStep stamped;
        // The chunk stays JSON, with `bytes` empty and the kind left at write, because the send
        // time can only be added when the step is carried out.
        stamped.stamped_chunk = text_chunk(context, "字");
        steps.push_back(std::move(stamped));
      }
      steps.push_back(write(sse_event(finish_chunk(context)) + done));
      break;
    }
  }
  return steps;
}

}  // namespace fake_upstream
