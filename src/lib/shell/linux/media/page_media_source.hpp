// A GStreamer source element for the page scheme, living in WebKit's web
// process: WebKit's media player hands a <video>'s "quorvex://localhost/…"
// address to GStreamer as it stands, and this element answers it. To the
// player it is a random-access file (pull mode, like a local file: no
// buffering stalls, exact seeks); underneath it reads the file in 1 MiB
// pieces by byte range from the shell's media server on the loopback
// interface. The page keeps seeing its own address in src and currentSrc.
#pragma once

#include <string>

namespace quorvex::shell::media {

// Registers the element for the scheme `scheme`; its files come from
// `server_base` ("http://127.0.0.1:<port>/<token>") followed by the path.
// Returns false (with `error` set) when GStreamer or its HTTP source is missing.
bool register_page_media_source(const std::string& scheme, const std::string& server_base,
                                std::string& error);

}  // namespace quorvex::shell::media
