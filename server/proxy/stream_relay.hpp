// Relays a provider's streamed chat answer to the page as clean server-sent
// events: every event is one `data: <json>` line and a blank line; a complete
// answer ends with `data: [DONE]`, a failed one with `data: {"error": {...}}`.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "proxy/sse_event_parser.hpp"
#include "proxy/upstream_transfer.hpp"

namespace quorvex::server {

enum class RelayOutcome {
  completed,         // `[DONE]` sent
  provider_error,    // the provider answered with an error; its error event sent
  broken,            // the upstream failed or broke off; an error event sent
  client_gone,       // the page stopped reading
  unreadable_event,  // the provider sent an event that is no chat chunk; an error event sent
};

class StreamRelay {
 public:
  // `write` sends bytes to the page and returns false once the page is gone.
  StreamRelay(std::function<bool(std::string_view)> write, std::string provider_name,
              std::string api_key);

  // Takes the next piece of the provider's answer (upstream on_body). False:
  // stop the transfer, because the answer is complete, failed or unread.
  bool on_upstream_bytes(long status, std::string_view content_type, std::string_view bytes);

  // Ends the relay once the transfer is over; sends the closing event.
  RelayOutcome finish(const UpstreamResult& transfer);

 private:
  enum class Phase { relaying, done, failed, client_gone };

  bool on_event(const SseEvent& event);
  bool send(const std::string& payload);
  void send_error(const nlohmann::json& error);
  RelayOutcome finish_plain_answer(long status);
  RelayOutcome outcome() const;

  std::function<bool(std::string_view)> write_;
  std::string provider_name_;
  std::string api_key_;
  SseEventParser parser_;
  Phase phase_ = Phase::relaying;
  bool is_event_stream_ = false;
  bool saw_finish_reason_ = false;
  bool unreadable_event_ = false;
  bool unusable_ = false;   // the answer was too large or its lines too long
  std::string plain_body_;  // an answer that is not an event stream (an error, say)
};

}  // namespace quorvex::server
