/*
 * Feeds short byte strings to the format detector and checks the file extension it reports, or
 * that it reports nothing. No file names or content types are involved, so the bytes alone decide.
 */
#include <gtest/gtest.h>

#include "asr/audio_signature.hpp"

namespace quorvex::server {
namespace {

TEST(AudioSignature, RecognisesRecordingsByTheirFirstBytes) {
  // Explicit lengths keep the NUL bytes inside a header. The Ogg and ID3 rows are plain literals
  // and end at their first NUL, so the detector gets by with "OggS" and "ID3\x04".
  const std::vector<std::pair<std::string, std::string>> table{
      {std::string("\x1A\x45\xDF\xA3\x9F\x42\x86\x81", 8), "webm"},
      {"OggS\0\x02", "ogg"},
      {std::string("RIFF\x24\0\0\0WAVEfmt ", 16), "wav"},
      {std::string("\0\0\0\x20"
                   "ftypM4A ",
                   12),
       "m4a"},
      {std::string("\0\0\0\x1C"
                   "ftypmp42",
                   12),
       "m4a"},
      {"ID3\x04\0", "mp3"},
      {"\xFF\xFB\x90\x64", "mp3"},
  };
  for (const auto& [bytes, extension] : table) {
    const auto format = detect_audio_format(bytes);
    ASSERT_TRUE(format) << extension;
    EXPECT_EQ(format->extension, extension);
  }
}

// The AVI row shows that "RIFF" alone isn't enough to count as WAV.
TEST(AudioSignature, RefusesOtherContent) {
  for (const std::string& bytes :
       {std::string(""), std::string("RIFF\x24\0\0\0AVI ", 12), std::string("\x89PNG\r\n\x1a\n"),
        std::string("<html>"), std::string("\xFF\xF1\x50\x80", 4) /* AAC ADTS, not MPEG audio */}) {
    EXPECT_FALSE(detect_audio_format(bytes)) << bytes;
  }
}

}  // namespace
}  // namespace quorvex::server
