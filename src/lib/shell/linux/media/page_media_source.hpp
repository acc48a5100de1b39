// A GStreamer plugin with one source element for the page scheme, loaded by
// GStreamer inside WebKit's web process the first time a page plays media
// (the web-process extension puts its folder on GST_PLUGIN_PATH, so pages
// without media pay nothing): WebKit's player hands a <video>'s
// "quorvex://localhost/…" address to GStreamer as it stands, and this element
// answers it. To the player it is a random-access file (pull mode, like a
// local file: no buffering stalls, exact seeks); underneath it reads the file
// in 1 MiB pieces by byte range from the shell's media server on the loopback
// interface. The page keeps seeing its own address in src and currentSrc.
#pragma once

namespace quorvex::shell::media {

// Where the element learns its scheme and the media server's base address
// ("http://127.0.0.1:<port>/<token>"): the web process's environment, set by
// the extension from what the shell handed it.
inline constexpr const char* kSchemeVariable = "QUORVEX_PAGE_MEDIA_SCHEME";
inline constexpr const char* kServerVariable = "QUORVEX_PAGE_MEDIA_SERVER";

}  // namespace quorvex::shell::media
