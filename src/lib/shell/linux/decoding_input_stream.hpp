// A GInputStream over a page-set file that is decoded as it is read: WebKit
// reads the answer of the page scheme from it, so a large script's first
// bytes reach the page before its last are decoded. A value that turns out
// truncated or corrupt ends the stream with an error, never with an early
// end, so the load fails instead of running part of the file.
#pragma once

#include <gio/gio.h>

#include <memory>
#include <string>

#include "store/brotli_stream.hpp"

namespace quorvex::shell::linux_backend {

// `first` is the file's first piece; `rest` decodes the others (its value
// must outlive the stream, as the embedded blob does). Transfer full.
GInputStream* decoding_input_stream_new(std::string first,
                                        std::shared_ptr<store::BrotliStream> rest);

}  // namespace quorvex::shell::linux_backend
