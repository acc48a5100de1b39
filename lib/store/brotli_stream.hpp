// Decoding one Brotli value a piece at a time, so a large file can be sent
// while it is decoded instead of after.
#pragma once

#include <brotli/decode.h>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace quorvex::store {

class BrotliStream {
 public:
  enum class Step { more, done, failed };

  // `compressed` must outlive the stream (the embedded blob does).
  explicit BrotliStream(std::string_view compressed);

  // Appends the next decoded bytes to `out` (at least one byte unless the
  // answer is done or failed, about `piece` at most). `failed` means the
  // value is corrupt, truncated or followed by extra bytes: what came before
  // is not the whole file.
  Step next(std::string& out, std::size_t piece = 64 * 1024);

 private:
  struct DecoderDeleter {
    void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
  };
  std::unique_ptr<BrotliDecoderState, DecoderDeleter> decoder_;
  const std::uint8_t* next_in_;
  const std::uint8_t* end_in_;
  std::size_t available_in_ = 0;  // of the bytes from next_in_, those given to the decoder
  Step state_ = Step::more;
};

}  // namespace quorvex::store
