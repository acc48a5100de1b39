// The shell's WebKit web-process extension: WebKit loads it into every web
// process, where it registers the page scheme's media source with GStreamer.
// Its one piece of start-up data, from the shell, is "(scheme, server base)".
#include <webkit2/webkit-web-extension.h>

#include <string>

#include "page_media_source.hpp"

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(
    WebKitWebExtension* /*extension*/, const GVariant* user_data) {
  if (user_data == nullptr ||
      !g_variant_is_of_type(const_cast<GVariant*>(user_data), G_VARIANT_TYPE("(ss)"))) {
    g_warning("quorvex media: no start-up data from the shell; page videos will not play");
    return;
  }
  const gchar* scheme = nullptr;
  const gchar* server_base = nullptr;
  g_variant_get(const_cast<GVariant*>(user_data), "(&s&s)", &scheme, &server_base);
  std::string error;
  if (!quorvex::shell::media::register_page_media_source(scheme, server_base, error)) {
    g_warning("quorvex media: %s; page videos will not play", error.c_str());
  }
}
