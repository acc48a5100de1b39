#include "page_media_source.hpp"

#include <gst/gst.h>

#include <cstring>

namespace quorvex::shell::media {
namespace {

// What register_page_media_source() was given; set once, before any element exists.
std::string g_scheme;
std::string g_server_base;
std::string g_origin_prefix;  // "<scheme>://localhost"

struct PageMediaSource {
  GstBin parent;
  GstElement* http = nullptr;  // souphttpsrc, owned by the bin
  gchar* uri = nullptr;
};

struct PageMediaSourceClass {
  GstBinClass parent_class;
};

GType page_media_source_get_type();
#define PAGE_MEDIA_SOURCE(object) \
  (G_TYPE_CHECK_INSTANCE_CAST((object), page_media_source_get_type(), PageMediaSource))

GstStaticPadTemplate src_template =
    GST_STATIC_PAD_TEMPLATE("src", GST_PAD_SRC, GST_PAD_ALWAYS, GST_STATIC_CAPS_ANY);

// "quorvex://localhost/assets/videos/a.mp4?v=1" -> "<server base>/assets/videos/a.mp4?v=1"
gchar* server_address(const gchar* uri) {
  if (!g_str_has_prefix(uri, g_origin_prefix.c_str())) {
    return nullptr;
  }
  const gchar* path = uri + g_origin_prefix.size();
  if (*path != '/') {
    return nullptr;
  }
  return g_strconcat(g_server_base.c_str(), path, nullptr);
}

GstURIType uri_type(GType /*type*/) { return GST_URI_SRC; }

const gchar* const* protocols(GType /*type*/) {
  static const gchar* list[] = {nullptr, nullptr};
  list[0] = g_scheme.c_str();
  return list;
}

gchar* get_uri(GstURIHandler* handler) { return g_strdup(PAGE_MEDIA_SOURCE(handler)->uri); }

gboolean set_uri(GstURIHandler* handler, const gchar* uri, GError** error) {
  PageMediaSource* self = PAGE_MEDIA_SOURCE(handler);
  gchar* location = server_address(uri);
  if (location == nullptr) {
    g_set_error(error, GST_URI_ERROR, GST_URI_ERROR_BAD_URI, "not a page address: %s", uri);
    return FALSE;
  }
  g_free(self->uri);
  self->uri = g_strdup(uri);
  g_object_set(self->http, "location", location, nullptr);
  g_free(location);
  return TRUE;
}

void uri_handler_init(gpointer interface, gpointer /*data*/) {
  auto* handler = static_cast<GstURIHandlerInterface*>(interface);
  handler->get_type = uri_type;
  handler->get_protocols = protocols;
  handler->get_uri = get_uri;
  handler->set_uri = set_uri;
}

void page_media_source_finalize(GObject* object) {
  g_free(PAGE_MEDIA_SOURCE(object)->uri);
  G_OBJECT_CLASS(g_type_class_peek_parent(G_OBJECT_GET_CLASS(object)))->finalize(object);
}

void page_media_source_class_init(gpointer klass, gpointer /*data*/) {
  G_OBJECT_CLASS(klass)->finalize = page_media_source_finalize;
  GstElementClass* element = GST_ELEMENT_CLASS(klass);
  gst_element_class_add_static_pad_template(element, &src_template);
  gst_element_class_set_static_metadata(element, "Page origin source", "Source/Network",
                                        "Reads files of the desktop shell's page origin",
                                        "Quorvex");
}

void page_media_source_init(GTypeInstance* instance, gpointer /*klass*/) {
  PageMediaSource* self = reinterpret_cast<PageMediaSource*>(instance);
  self->http = gst_element_factory_make("souphttpsrc", "http");
  gst_bin_add(GST_BIN(self), self->http);
  GstPad* inner = gst_element_get_static_pad(self->http, "src");
  GstPad* ghost = gst_ghost_pad_new_from_template(
      "src", inner, gst_element_class_get_pad_template(GST_ELEMENT_GET_CLASS(self), "src"));
  gst_object_unref(inner);
  gst_element_add_pad(GST_ELEMENT(self), ghost);
}

GType page_media_source_get_type() {
  static GType type = 0;
  if (type == 0) {
    const GTypeInfo info{sizeof(PageMediaSourceClass), nullptr, nullptr,
                         page_media_source_class_init, nullptr, nullptr,
                         sizeof(PageMediaSource), 0, page_media_source_init, nullptr};
    type = g_type_register_static(GST_TYPE_BIN, "QuorvexPageMediaSource", &info, GTypeFlags{});
    const GInterfaceInfo handler{uri_handler_init, nullptr, nullptr};
    g_type_add_interface_static(type, GST_TYPE_URI_HANDLER, &handler);
  }
  return type;
}

}  // namespace

bool register_page_media_source(const std::string& scheme, const std::string& server_base,
                                std::string& error) {
  GError* failure = nullptr;
  if (gst_init_check(nullptr, nullptr, &failure) == FALSE) {
    error = failure != nullptr ? failure->message : "GStreamer cannot start";
    g_clear_error(&failure);
    return false;
  }
  GstElementFactory* http = gst_element_factory_find("souphttpsrc");
  if (http == nullptr) {
    error = "GStreamer's HTTP source (souphttpsrc, gstreamer1.0-plugins-good) is missing";
    return false;
  }
  gst_object_unref(http);
  // WebKit's player only hands GStreamer the protocols it is told to allow.
  const char* allowed = g_getenv("WEBKIT_GST_ALLOWED_URI_PROTOCOLS");
  const std::string protocols =
      allowed != nullptr && *allowed != '\0' ? std::string(allowed) + "," + scheme : scheme;
  g_setenv("WEBKIT_GST_ALLOWED_URI_PROTOCOLS", protocols.c_str(), TRUE);

  g_scheme = scheme;
  g_server_base = server_base;
  g_origin_prefix = scheme + "://localhost";
  if (gst_element_register(nullptr, "quorvexpagesrc", GST_RANK_PRIMARY,
                           page_media_source_get_type()) == FALSE) {
    error = "the page source element could not be registered";
    return false;
  }
  return true;
}

}  // namespace quorvex::shell::media
