/*
 * Turns the pieces of a provider's answer into the events the page reads and works out how the
 * exchange ended. Pieces of a 2xx event stream go through the parser, which calls on_event within
 * the same call; other answers are gathered in plain_body_ and judged in finish. phase_ ties the
 * steps together: once it leaves relaying, further pieces are refused and finish just reports the
 * outcome. finish must therefore come after the last piece.
 */
#include "proxy/stream_relay.hpp"

#include "http/strict_json.hpp"
#include "proxy/proxy_errors.hpp"

namespace quorvex::server {

using nlohmann::json;

namespace {

constexpr std::size_t kMaxPlainBody = 1024 * 1024;

// A prefix test, so a type with parameters such as "text/event-stream; charset=utf-8" matches too.
bool is_event_stream(std::string_view content_type) {
  return content_type.starts_with("text/event-stream");
}

// A null or empty finish_reason does not count. find on a choice that is no object yields end, so
// such entries are passed over.
bool has_finish_reason(const json& chunk) {
  const auto choices = chunk.find("choices");
  if (choices == chunk.end() || !choices->is_array()) return false;
  for (const json& choice : *choices) {
    const auto reason = choice.find("finish_reason");
    if (reason != choice.end() && reason->is_string() &&
        !reason->get_ref<const std::string&>().empty()) {
      return true;
    }
  }
  return false;
}

// A complete (non-streamed) chat answer turned into one chunk of the stream.
json as_chunk(const json& answer) {
  json chunk = answer;
  chunk["object"] = "chat.completion.chunk";
  for (json& choice : chunk["choices"]) {
    if (choice.contains("message")) {
      choice["delta"] = choice["message"];
      choice.erase("message");
    }
  }
  return chunk;
}

}  // namespace

// The parser's callback captures this, so a relay must stay at one address while it is fed.
StreamRelay::StreamRelay(std::function<bool(std::string_view)> write, std::string provider_name,
                         std::string api_key)
    : write_(std::move(write)),
      provider_name_(std::move(provider_name)),
      api_key_(std::move(api_key)),
      parser_([this](const SseEvent& event) { return on_event(event); }) {}

bool StreamRelay::on_upstream_bytes(long status, std::string_view content_type,
                                    std::string_view bytes) {
  if (phase_ != Phase::relaying) return false;
  if (status >= 200 && status < 300 && is_event_stream(content_type)) {
    is_event_stream_ = true;
    const bool go_on = parser_.feed(bytes);
    // An overlong line stops the parser while phase_ is still relaying; this flag lets finish tell
    // that from a page that hung up.
    unusable_ = parser_.overflowed();
    return go_on && phase_ == Phase::relaying;
  }
  // Checked before appending: with 1,048,000 bytes held, 600 more would make 1,048,600, above the
  // limit of 1,048,576, so the transfer stops.
  if (plain_body_.size() + bytes.size() > kMaxPlainBody) {
    unusable_ = true;
    return false;
  }
  plain_body_.append(bytes);
  return true;
}

bool StreamRelay::on_event(const SseEvent& event) {
  // The marker is not JSON, so it has to be matched before parsing.
  if (event.data == "[DONE]") {
    if (send("[DONE]")) phase_ = Phase::done;
    return false;
  }
  // Read with bounded depth and size, and checked, never walked unbounded:
  // a provider's text reaches the page as it came or not at all.
  const std::optional<json> chunk = parse_strict_json(event.data);
  // Tested before the chunk check below, so a plain-text error event still counts as the
  // provider's error: the data overloaded becomes {"error":"overloaded"}. The status is 0 because
  // only 2xx answers are parsed as events.
  if (event.type == "error" || (chunk && chunk->is_object() && chunk->contains("error"))) {
    send_error(provider_error(
        0, chunk && chunk->is_object() ? event.data : json_text({{"error", event.data}}),
        provider_name_, api_key_));
    return false;
  }
  if (!chunk || !chunk->is_object()) {
    // Not a chat chunk (not JSON, invalid UTF-8, too deep): the answer
    // would have a hole the page cannot see, so it ends here as failed.
    unreadable_event_ = true;
    send_error(proxy_error(provider_name_ + " 服务发送了无法识别的数据，回答不完整，请重试。",
                           "upstream_invalid"));
    return false;
  }
  // Remembered across chunks: finish uses it to accept a stream that closes without [DONE].
  saw_finish_reason_ = saw_finish_reason_ || has_finish_reason(*chunk);
  // One line as sent: passed on unchanged. Data over several lines (JSON
  // with line breaks) is written on one line again.
  return send(event.data.find('\n') == std::string::npos ? event.data : json_text(*chunk));
}

bool StreamRelay::send(const std::string& payload) {
  if (phase_ == Phase::client_gone) return false;
  if (!write_("data: " + payload + "\n\n")) {
    phase_ = Phase::client_gone;
    return false;
  }
  return true;
}

void StreamRelay::send_error(const json& error) {
  // If the write fails, phase_ stays client_gone, so the lost page is reported and not the error.
  if (send(json_text({{"error", error}}))) phase_ = Phase::failed;
}

RelayOutcome StreamRelay::outcome() const {
  switch (phase_) {
    case Phase::done:
      return RelayOutcome::completed;
    case Phase::client_gone:
      return RelayOutcome::client_gone;
    default:
      return unreadable_event_ ? RelayOutcome::unreadable_event : RelayOutcome::provider_error;
  }
}

RelayOutcome StreamRelay::finish(const UpstreamResult& transfer) {
  if (phase_ != Phase::relaying) return outcome();

  if (transfer.end == UpstreamEnd::stopped && unusable_) {
    send_error(proxy_error(provider_name_ + " 服务发送了无法识别的数据。", "upstream_invalid"));
    return phase_ == Phase::client_gone ? RelayOutcome::client_gone : RelayOutcome::broken;
  }
  // Nothing here refused the data, so the stop came from outside, and no closing event is tried.
  if (transfer.end == UpstreamEnd::stopped) return RelayOutcome::client_gone;

  if (transfer.end == UpstreamEnd::finished) {
    if (!is_event_stream_) return finish_plain_answer(transfer.status);
    if (saw_finish_reason_) {
      // The answer ended properly but without the closing marker.
      if (send("[DONE]")) return RelayOutcome::completed;
      return RelayOutcome::client_gone;
    }
  }

  std::string text;
  std::string code;
  switch (transfer.end) {
    case UpstreamEnd::unreachable:
      text = "无法连接 " + provider_name_ + " 服务，请稍后再试。";
      code = "upstream_unreachable";
      break;
    case UpstreamEnd::timed_out:
      text = provider_name_ + " 服务响应超时，请重试。";
      code = "upstream_timeout";
      break;
    // Also covers a stream that finished with neither [DONE] nor a finish reason.
    default:
      text = provider_name_ + " 服务的连接中断，回答不完整，请重试。";
      code = "upstream_broken";
      break;
  }
  send_error(proxy_error(text, code));
  return phase_ == Phase::client_gone ? RelayOutcome::client_gone : RelayOutcome::broken;
}

RelayOutcome StreamRelay::finish_plain_answer(long status) {
  // Text that does not parse becomes null and fails is_object. The order of the checks matters:
  // operator[] on a const value needs the key to exist.
  const json answer = parse_strict_json(plain_body_).value_or(json());
  const bool usable = status >= 200 && status < 300 && answer.is_object() &&
                      !answer.contains("error") && answer.contains("choices") &&
                      answer["choices"].is_array();
  if (!usable) {
    send_error(provider_error(status >= 200 && status < 300 ? 0 : static_cast<int>(status),
                              plain_body_, provider_name_, api_key_));
    return outcome();
  }
  if (send(json_text(as_chunk(answer))) && send("[DONE]")) phase_ = Phase::done;
  return outcome();
}

}  // namespace quorvex::server
