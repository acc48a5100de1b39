/*
 * Unpacks one Brotli value held in memory into a string, all or nothing. A loop drives the
 * streaming decoder: it hands over input when the decoder asks for it and moves output through a
 * fixed buffer into the growing result. Any failure returns nothing and drops what was already
 * decoded.
 */
#include "store/brotli_decode.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>

namespace quorvex::store {
namespace {

constexpr std::size_t kInputChunk = 4096;
constexpr std::size_t kOutputChunk = 4096;

struct DecoderDeleter {
  void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
};
using Decoder = std::unique_ptr<BrotliDecoderState, DecoderDeleter>;

}  // namespace

std::optional<std::string> brotli_decompress(std::string_view compressed) {
  Decoder decoder(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  if (!decoder) return std::nullopt;

  std::string out;
  out.reserve(compressed.size());  // grows from there; most media barely shrink
  std::array<std::uint8_t, kOutputChunk> buffer;

  const auto* next = reinterpret_cast<const std::uint8_t*>(compressed.data());
  const auto* const end = next + compressed.size();
  std::size_t available_in = 0;
  // Starting in the needs-input state sends the first pass through the refill branch, so an empty
  // value is rejected as truncated there.
  BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT;

  while (result != BROTLI_DECODER_RESULT_SUCCESS) {
    if (result == BROTLI_DECODER_RESULT_ERROR) return std::nullopt;
    if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT) {
      if (next == end) return std::nullopt;  // truncated stream
      // Feed the stored bytes in chunks of the input buffer's size.
      available_in = std::min<std::size_t>(kInputChunk, static_cast<std::size_t>(end - next));
    }
    std::uint8_t* out_next = buffer.data();
    std::size_t available_out = buffer.size();
    result = BrotliDecoderDecompressStream(decoder.get(), &available_in, &next, &available_out,
                                           &out_next, nullptr);
    // `available_out` is now the unused part of the buffer, so the difference is what this call
    // produced.
    out.append(reinterpret_cast<const char*>(buffer.data()), buffer.size() - available_out);
  }
  if (available_in != 0 || next != end) return std::nullopt;  // bytes after the stream
  return out;
}

}  // namespace quorvex::store
