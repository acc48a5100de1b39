// Size limits and time limits of the chat proxy. The defaults suit the pages;
// tests pass smaller time limits to reach the time-out paths quickly.
#pragma once

#include <chrono>
#include <cstddef>

namespace quorvex::server {

struct ProxyLimits {
  std::size_t max_body_bytes = 12 * 1024 * 1024;  // whole JSON body, image included
  std::size_t max_messages = 400;
  std::size_t max_message_text_bytes = 1024 * 1024;  // all message contents together
  std::size_t max_image_bytes = 10 * 1024 * 1024;    // the data URL as sent
  std::size_t max_answer_bytes = 8 * 1024 * 1024;    // a non-streaming provider answer

  std::chrono::milliseconds connect_timeout{10'000};
  // A stream that delivers no byte for this long counts as broken.
  std::chrono::milliseconds stream_stall_timeout{90'000};
  // Whole non-streaming request; the pages give up after 30 s anyway.
  std::chrono::milliseconds answer_timeout{120'000};
};

}  // namespace quorvex::server
