#include "asr/audio_signature.hpp"

namespace quorvex::server {

std::optional<AudioFormat> detect_audio_format(std::string_view bytes) {
  const auto at = [&](std::size_t offset, std::string_view magic) {
    return bytes.size() >= offset + magic.size() && bytes.substr(offset, magic.size()) == magic;
  };
  if (at(0, "\x1A\x45\xDF\xA3")) return AudioFormat{"webm", "audio/webm"};  // EBML: WebM, Matroska
  if (at(0, "OggS")) return AudioFormat{"ogg", "audio/ogg"};
  if (at(0, "RIFF") && at(8, "WAVE")) return AudioFormat{"wav", "audio/wav"};
  if (at(4, "ftyp")) return AudioFormat{"m4a", "audio/mp4"};  // MP4 / M4A, as Safari records
  if (at(0, "ID3")) return AudioFormat{"mp3", "audio/mpeg"};
  // An MPEG audio frame header: 11 set sync bits, then a valid layer.
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
      (static_cast<unsigned char>(bytes[1]) & 0xE0) == 0xE0 &&
      (static_cast<unsigned char>(bytes[1]) & 0x06) != 0) {
    return AudioFormat{"mp3", "audio/mpeg"};
  }
  return std::nullopt;
}

}  // namespace quorvex::server
