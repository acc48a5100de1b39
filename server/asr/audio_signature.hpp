// Recognises the container of a recording from its first bytes. The pages
// label every recording "audio/webm", whatever the platform recorded, so the
// label is not trusted.
#pragma once

#include <optional>
#include <string_view>

namespace quorvex::server {

struct AudioFormat {
  std::string_view extension;  // "webm", "ogg", "wav", "mp3", "m4a"
  std::string_view mime;
};

std::optional<AudioFormat> detect_audio_format(std::string_view bytes);

}  // namespace quorvex::server
