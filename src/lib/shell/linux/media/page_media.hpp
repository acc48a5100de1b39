// Video and audio of the page origin in the shell's window. WebKitGTK's
// player hands a media element's address to GStreamer, which has no source
// for the shell's own scheme; the shell therefore starts its media server
// (media_server.hpp) and has WebKit load the shell's web-process extension,
// which registers a GStreamer source for the scheme that reads from that
// server. Pages keep their own addresses: src and currentSrc are unchanged.
#pragma once

#include <webkit2/webkit2.h>

#include <string_view>

#include "../../platform.hpp"

namespace quorvex::shell::linux_backend {

// Call before the first web view of `context` is created. Without the
// extension folder beside the executable, or without a loopback port, the
// pages still work; only their media stay silent (a warning says why).
void enable_page_media(WebKitWebContext* context, std::string_view scheme,
                       const store::AssetSource& files);

}  // namespace quorvex::shell::linux_backend
