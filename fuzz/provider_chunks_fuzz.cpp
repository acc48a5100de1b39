// A provider's event stream through the relay that turns it into the page's
// events. The first byte picks how the stream is cut into network reads and
// how the transfer ends; the rest is the stream. However it is cut, the page
// gets the same bytes; every event is one `data:` line; every chunk passed
// on is a JSON object within the reader's bounds; and the answer ends one way
// only: `[DONE]` last for a complete answer, an error event last otherwise.
#include <string>
#include <vector>

#include "fuzz_check.hpp"
#include "http/strict_json.hpp"
#include "proxy/stream_relay.hpp"

using quorvex::fuzz::expect;
namespace server = quorvex::server;

namespace {

struct Relayed {
  server::RelayOutcome outcome;
  std::string written;
};

Relayed relay(std::string_view stream, std::size_t read_size, server::UpstreamEnd end) {
  Relayed relayed{server::RelayOutcome::completed, {}};
  server::StreamRelay relay(
      [&relayed](std::string_view bytes) {
        relayed.written.append(bytes);
        return true;
      },
      "provider", "sk-fuzz-key");
  for (std::size_t at = 0; at < stream.size(); at += read_size) {
    if (!relay.on_upstream_bytes(200, "text/event-stream", stream.substr(at, read_size))) break;
  }
  relayed.outcome = relay.finish({end, 200, "text/event-stream", {}});
  return relayed;
}

// The payloads of `written`, checking that it is made of `data: …\n\n` events only.
std::vector<std::string> payloads_of(std::string_view written) {
  std::vector<std::string> payloads;
  while (!written.empty()) {
    expect(written.starts_with("data: "), "an event that is not a data line");
    const std::size_t end = written.find("\n\n");
    expect(end != std::string_view::npos, "an event without its blank line");
    const std::string_view payload = written.substr(6, end - 6);
    expect(payload.find('\n') == std::string_view::npos, "an event over several lines");
    payloads.emplace_back(payload);
    written.remove_prefix(end + 2);
  }
  return payloads;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t read_size = 1 + data[0] % 23;
  const auto end = (data[0] & 0x80) ? server::UpstreamEnd::broken : server::UpstreamEnd::finished;
  const std::string_view stream = quorvex::fuzz::as_text(data + 1, size - 1);

  const Relayed whole = relay(stream, stream.size() + 1, end);
  const Relayed in_pieces = relay(stream, read_size, end);
  expect(whole.written == in_pieces.written && whole.outcome == in_pieces.outcome,
         "the page's events depend on how the provider's stream was cut");

  const std::vector<std::string> payloads = payloads_of(whole.written);
  for (std::size_t i = 0; i < payloads.size(); ++i) {
    const bool last = i + 1 == payloads.size();
    if (payloads[i] == "[DONE]") {
      expect(last, "events after [DONE]");
      expect(whole.outcome == server::RelayOutcome::completed, "[DONE] on an answer not complete");
      continue;
    }
    const auto chunk = server::parse_strict_json(payloads[i]);
    expect(chunk.has_value() && chunk->is_object(), "a chunk passed on that is no JSON object");
    if (chunk->contains("error")) {
      expect(last, "events after an error event");
      expect(payloads[i].find("sk-fuzz-key") == std::string::npos,
             "an error event shows the provider key");
    }
  }
  if (whole.outcome == server::RelayOutcome::completed) {
    expect(!payloads.empty() && payloads.back() == "[DONE]", "a complete answer without [DONE]");
  } else if (whole.outcome != server::RelayOutcome::client_gone) {
    expect(!payloads.empty() && payloads.back().starts_with("{\"error\""),
           "a failed answer that does not end with its error event");
  }
  return 0;
}
