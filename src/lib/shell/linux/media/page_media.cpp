/*
 * Connects a web context to a media server for its page files. It finds the extension folder,
 * starts the server, then tells WebKit where the extension is and what start-up data to hand it.
 * Both checks come before the context is changed, so a failure leaves it as it was.
 */
#include "page_media.hpp"

#include <string>

#include "../gobject_ptr.hpp"
#include "media_server.hpp"

namespace quorvex::shell::linux_backend {
namespace {

// Built beside the executable; an installed shell (cmake/packaging.cmake)
// also looks in the library folder it was installed with.
constexpr const char* kExtensionFolder = "quorvex-web-extensions";
#ifdef QUORVEX_INSTALLED_EXTENSION_DIR
constexpr const char* kInstalledExtensionFolder = QUORVEX_INSTALLED_EXTENSION_DIR;
#else
constexpr const char* kInstalledExtensionFolder = nullptr;
#endif
// Inside it: the GStreamer plugin with the page scheme's media source.
constexpr const char* kPluginFolder = "gstreamer";
constexpr const char* kServerKey = "quorvex-media-server";

// Returns an empty string when the executable's path cannot be read. The installed folder is used
// only if the one beside the executable is missing; the result itself may not exist, so the caller
// tests it.
std::string extension_folder() {
  GCharPtr executable(g_file_read_link("/proc/self/exe", nullptr));
  if (!executable) {
    return {};
  }
  GCharPtr folder(g_path_get_dirname(executable.get()));
  GCharPtr extensions(g_build_filename(folder.get(), kExtensionFolder, nullptr));
  if (kInstalledExtensionFolder != nullptr && !g_file_test(extensions.get(), G_FILE_TEST_IS_DIR)) {
    return kInstalledExtensionFolder;
  }
  return extensions.get();
}

}  // namespace

void enable_page_media(WebKitWebContext* context, std::string_view scheme,
                       const store::AssetSource& files) {
  const std::string folder = extension_folder();
  if (folder.empty() || !g_file_test(folder.c_str(), G_FILE_TEST_IS_DIR)) {
    g_warning("no media extension folder (%s): page videos will not play", folder.c_str());
    return;
  }
  const std::string origin = std::string(scheme) + "://localhost";
  std::string error;
  auto server = media::MediaServer::start(
      [&files, origin](std::string_view url) {
        return store::lookup_path_in_place(files, store::page_path_of(url, origin));
      },
      origin, error);
  if (!server) {
    g_warning("the media server cannot start (%s): page videos will not play", error.c_str());
    return;
  }
  const std::string scheme_name(scheme);
  GCharPtr plugins(g_build_filename(folder.c_str(), kPluginFolder, nullptr));
  webkit_web_context_set_web_extensions_directory(context, folder.c_str());
  webkit_web_context_set_web_extensions_initialization_user_data(
      context,
      g_variant_new("(sss)", scheme_name.c_str(), server->base_address().c_str(), plugins.get()));
  // The server lives as long as the context that uses it.
  g_object_set_data_full(G_OBJECT(context), kServerKey, server.release(),
                         [](gpointer owned) { delete static_cast<media::MediaServer*>(owned); });
}

}  // namespace quorvex::shell::linux_backend
