// What the AI routes tell the operations side (metrics) as they work: streams
// opening and closing, provider failures, callers turned away by a limit.
// Every hook is optional; the routes work the same with none set.
#pragma once

#include <functional>
#include <string>

namespace quorvex::server {

struct AiEvents {
  std::function<void()> stream_opened;
  std::function<void()> stream_closed;
  // A provider call that failed (no answer, a time-out, an error status, an
  // unusable answer). `provider`: "deepseek", "dashscope", "asr".
  std::function<void(const std::string& provider)> upstream_error;
  // A caller refused by a limit: "ai_busy" (no free place), "ai_open" (the
  // user's own open requests), "ai_rate" (the per-user budget per minute).
  std::function<void(const std::string& limit)> limit_refused;
  // A provider event that was no chat chunk (not JSON, invalid UTF-8, too
  // deep) and ended its stream.
  std::function<void(const std::string& provider)> unreadable_event;

  void opened() const {
    if (stream_opened) stream_opened();
  }
  void closed() const {
    if (stream_closed) stream_closed();
  }
  void failed(const std::string& provider) const {
    if (upstream_error) upstream_error(provider);
  }
  void unreadable(const std::string& provider) const {
    if (unreadable_event) unreadable_event(provider);
  }
  void refused(const std::string& limit) const {
    if (limit_refused) limit_refused(limit);
  }
};

}  // namespace quorvex::server
