// The shell's media server: the page set's files over HTTP on the loopback
// interface, with byte ranges, for the page media source in WebKit's web
// process (GStreamer reads and seeks a video through range requests). Only
// addresses under a random 128-bit token are answered, so nothing else on the
// machine can guess its way in; it serves GET and HEAD and nothing else.
// Files are looked up off the main thread, and the last few are kept while a
// player reads them piece by piece; media the page set stores as they are are
// answered from its own memory, a range at a time, with no copy.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "store/asset_store.hpp"

namespace quorvex::shell::media {

// Looks a full page-origin URL up with the page scheme's rules
// (store::lookup_path_in_place). Called on worker threads.
using FileAnswerer = std::function<store::LookupResult(std::string_view url)>;

class MediaServer {
 public:
  // Listens on 127.0.0.1 on a free port and answers "<base>/<key>" with what
  // `answer` gives for "<page_origin>/<key>". On failure returns nothing and
  // sets `error`.
  static std::unique_ptr<MediaServer> start(FileAnswerer answer, std::string_view page_origin,
                                            std::string& error);

  MediaServer(const MediaServer&) = delete;
  MediaServer& operator=(const MediaServer&) = delete;
  virtual ~MediaServer() = default;

  // "http://127.0.0.1:<port>/<token>": a file's asset key follows it.
  virtual const std::string& base_address() const = 0;

 protected:
  MediaServer() = default;
};

}  // namespace quorvex::shell::media
