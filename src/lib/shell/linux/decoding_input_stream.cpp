#include "decoding_input_stream.hpp"

#include <algorithm>
#include <cstring>
#include <utility>

namespace quorvex::shell::linux_backend {
namespace {

// What one stream holds between reads: the decoded bytes not yet read, and
// the decoder for the rest. GIO lets one operation run on a stream at a time,
// so no two threads touch it at once.
struct Decoding {
  std::string pending;
  std::size_t offset = 0;
  std::shared_ptr<store::BrotliStream> rest;
  bool failed = false;

  // Refills `pending` once it is all read. False when the value is broken.
  bool refill() {
    if (offset < pending.size() || !rest) return true;
    pending.clear();
    offset = 0;
    switch (rest->next(pending)) {
      case store::BrotliStream::Step::more:
        return true;
      case store::BrotliStream::Step::done:
        rest.reset();
        return true;
      case store::BrotliStream::Step::failed:
        break;
    }
    pending.clear();
    rest.reset();
    failed = true;
    return false;
  }
};

}  // namespace
}  // namespace quorvex::shell::linux_backend

extern "C" {

struct QuorvexDecodingStream {
  GInputStream parent_instance;
  quorvex::shell::linux_backend::Decoding* decoding;
};

struct QuorvexDecodingStreamClass {
  GInputStreamClass parent_class;
};

G_DEFINE_TYPE(QuorvexDecodingStream, quorvex_decoding_stream, G_TYPE_INPUT_STREAM)

static gssize quorvex_decoding_stream_read(GInputStream* stream, void* buffer, gsize count,
                                           GCancellable* cancellable, GError** error) {
  auto& decoding = *reinterpret_cast<QuorvexDecodingStream*>(stream)->decoding;
  if (g_cancellable_set_error_if_cancelled(cancellable, error)) return -1;
  if (decoding.failed || !decoding.refill()) {
    g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_INVALID_DATA,
                        "the page-set file is corrupt or truncated");
    return -1;
  }
  const std::size_t left = decoding.pending.size() - decoding.offset;
  const std::size_t n = std::min<std::size_t>(left, count);
  std::memcpy(buffer, decoding.pending.data() + decoding.offset, n);
  decoding.offset += n;
  return static_cast<gssize>(n);  // 0 only at the end of a sound value
}

static void quorvex_decoding_stream_finalize(GObject* object) {
  delete reinterpret_cast<QuorvexDecodingStream*>(object)->decoding;
  G_OBJECT_CLASS(quorvex_decoding_stream_parent_class)->finalize(object);
}

static void quorvex_decoding_stream_class_init(QuorvexDecodingStreamClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = quorvex_decoding_stream_finalize;
  G_INPUT_STREAM_CLASS(klass)->read_fn = quorvex_decoding_stream_read;
}

static void quorvex_decoding_stream_init(QuorvexDecodingStream* self) {
  self->decoding = new quorvex::shell::linux_backend::Decoding();
}

}  // extern "C"

namespace quorvex::shell::linux_backend {

GInputStream* decoding_input_stream_new(std::string first,
                                        std::shared_ptr<store::BrotliStream> rest) {
  auto* stream = static_cast<QuorvexDecodingStream*>(
      g_object_new(quorvex_decoding_stream_get_type(), nullptr));
  stream->decoding->pending = std::move(first);
  stream->decoding->rest = std::move(rest);
  return G_INPUT_STREAM(stream);
}

}  // namespace quorvex::shell::linux_backend
