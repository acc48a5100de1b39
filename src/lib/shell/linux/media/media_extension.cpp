// The shell's WebKit web-process extension: WebKit loads it into every web
// process, where it readies GStreamer to find the page scheme's media source
// (page_media_source.hpp) once a page plays media. It only sets this
// process's environment; GStreamer itself starts when WebKit first needs it.
// Its start-up data from the shell: "(scheme, media server base, plugin folder)".
#include <webkit2/webkit-web-extension.h>

#include <string>

#include "page_media_source.hpp"

namespace {

// Puts `value` in front of the list variable `name` (":"- or ","-separated).
void prepend(const char* name, const char* value, const char* separator) {
  const char* current = g_getenv(name);
  const std::string joined = current != nullptr && *current != '\0'
                                 ? std::string(value) + separator + current
                                 : std::string(value);
  g_setenv(name, joined.c_str(), TRUE);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(
    WebKitWebExtension* /*extension*/, const GVariant* user_data) {
  auto* data = const_cast<GVariant*>(user_data);
  if (data == nullptr || !g_variant_is_of_type(data, G_VARIANT_TYPE("(sss)"))) {
    g_warning("no start-up data from the shell; page videos will not play");
    return;
  }
  const gchar* scheme = nullptr;
  const gchar* server_base = nullptr;
  const gchar* plugin_folder = nullptr;
  g_variant_get(data, "(&s&s&s)", &scheme, &server_base, &plugin_folder);
  g_setenv(quorvex::shell::media::kSchemeVariable, scheme, TRUE);
  g_setenv(quorvex::shell::media::kServerVariable, server_base, TRUE);
  prepend("GST_PLUGIN_PATH", plugin_folder, G_SEARCHPATH_SEPARATOR_S);
  // WebKit's player only hands GStreamer the protocols it is told to allow.
  prepend("WEBKIT_GST_ALLOWED_URI_PROTOCOLS", scheme, ",");
}
