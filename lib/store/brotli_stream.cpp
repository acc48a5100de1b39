#include "store/brotli_stream.hpp"

#include <algorithm>

namespace quorvex::store {
namespace {

// The decoder is given the value this much at a time: given all of it, it
// would decode up to its whole window before handing anything back.
constexpr std::size_t kInputChunk = 16 * 1024;

}  // namespace

BrotliStream::BrotliStream(std::string_view compressed)
    : decoder_(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr)),
      next_in_(reinterpret_cast<const std::uint8_t*>(compressed.data())),
      end_in_(next_in_ + compressed.size()) {
  if (!decoder_) state_ = Step::failed;
}

BrotliStream::Step BrotliStream::next(std::string& out, std::size_t piece) {
  const std::size_t start = out.size();
  while (state_ == Step::more && out.size() - start < piece) {
    const std::size_t before = out.size();
    const std::size_t room = piece - (before - start);
    out.resize(before + room);
    auto* out_next = reinterpret_cast<std::uint8_t*>(out.data() + before);
    std::size_t available_out = room;
    const BrotliDecoderResult result = BrotliDecoderDecompressStream(
        decoder_.get(), &available_in_, &next_in_, &available_out, &out_next, nullptr);
    out.resize(before + room - available_out);
    switch (result) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        // Bytes after the end of the stream make the value corrupt.
        state_ = available_in_ == 0 && next_in_ == end_in_ ? Step::done : Step::failed;
        break;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
        if (next_in_ == end_in_) {
          state_ = Step::failed;  // the value ends before the stream does: truncated
        } else {
          available_in_ = std::min<std::size_t>(kInputChunk, end_in_ - next_in_);
        }
        break;
      case BROTLI_DECODER_RESULT_ERROR:
        state_ = Step::failed;
        break;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
        break;
    }
  }
  if (state_ == Step::failed) return Step::failed;
  // Decoded bytes before the end count as "more"; the next call reports done.
  if (state_ == Step::done && out.size() > start) return Step::more;
  return state_;
}

}  // namespace quorvex::store
