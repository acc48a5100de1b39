/*
 * Feeds a media pipeline with the bytes of one file, read over HTTP in aligned pieces. set_uri
 * turns the page address into a server address, start fetches the first piece and so learns the
 * size, and fill copies the asked range out of pieces that piece_at finds in the kept list or has
 * fetch_piece request. The address must be set before start, which fails without one. These calls
 * share the size, the pieces and the session under the lock; stop drops all three but keeps the
 * address, so the element can start again.
 */
#include "page_media_source.hpp"

#include <gst/base/gstbasesrc.h>
#include <gst/gst.h>
#include <libsoup/soup.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <list>
#include <mutex>
#include <string>

namespace quorvex::shell::media {
namespace {

// The file is fetched in pieces of this size (by byte range) and the last
// few pieces are kept: a demuxer reads mostly forward, with jumps to the
// index and back, so a few pieces answer almost every read without a request.
constexpr std::uint64_t kPieceBytes = 1024 * 1024;
// Between calls an element holds at most 4 MiB of file data: four pieces of 1 MiB.
constexpr std::size_t kKeptPieces = 4;

// The scheme the element answers and the media server it reads from, as the
// web-process extension put them into this process's environment.
const char* scheme() {
  const char* value = g_getenv(kSchemeVariable);
  return value != nullptr ? value : "quorvex";
}

struct Piece {
  std::uint64_t offset;
  GBytes* bytes;  // owned
};

// Everything below `lock` is touched from GStreamer's threads.
struct PageMediaSource {
  // Must stay the first member: GObject casts between this struct and its parent by address alone.
  GstBaseSrc parent;
  // GObject allocates the instance without running C++ constructors, so the mutex and the list are
  // pointers, made in instance_init and deleted in finalize.
  std::mutex* lock;
  gchar* uri;
  gchar* location;  // the media server's address for `uri`
  SoupSession* session;
  std::uint64_t size;  // 0 until known
  std::list<Piece>* pieces;
};

struct PageMediaSourceClass {
  GstBaseSrcClass parent_class;
};

GType page_media_source_get_type();
#define PAGE_MEDIA_SOURCE(object) \
  (G_TYPE_CHECK_INSTANCE_CAST((object), page_media_source_get_type(), PageMediaSource))

GstStaticPadTemplate src_template =
    GST_STATIC_PAD_TEMPLATE("src", GST_PAD_SRC, GST_PAD_ALWAYS, GST_STATIC_CAPS_ANY);

// "quorvex://localhost/assets/videos/a.mp4?v=1" -> "<server base>/assets/videos/a.mp4?v=1"
gchar* server_address(const gchar* uri) {
  const char* server_base = g_getenv(kServerVariable);
  const std::string origin = std::string(scheme()) + "://localhost";
  if (server_base == nullptr || !g_str_has_prefix(uri, origin.c_str())) {
    return nullptr;
  }
  const gchar* path = uri + origin.size();
  return *path == '/' ? g_strconcat(server_base, path, nullptr) : nullptr;
}

// Piece has no destructor, so clearing the list alone would leak the bytes; each reference is
// given back first.
void forget_pieces(PageMediaSource* self) {
  for (Piece& piece : *self->pieces) g_bytes_unref(piece.bytes);
  self->pieces->clear();
}

// Fetches the piece that starts at `offset` (a multiple of kPieceBytes) and
// learns the file's size from the answer. Call with the lock held.
GBytes* fetch_piece(PageMediaSource* self, std::uint64_t offset, GError** error) {
  if (self->session == nullptr) {
    self->session = soup_session_new();
  }
  SoupMessage* message = soup_message_new("GET", self->location);
  if (message == nullptr) {
    g_set_error(error, GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_NOT_FOUND, "bad address %s",
                self->location);
    return nullptr;
  }
  // Both ends of a byte range are inclusive, hence the -1: offset 1048576 asks for bytes 1048576
  // to 2097151. Past the end of the file the server may answer with fewer bytes.
  soup_message_headers_set_range(soup_message_get_request_headers(message),
                                 static_cast<goffset>(offset),
                                 static_cast<goffset>(offset + kPieceBytes - 1));
  GBytes* bytes = soup_session_send_and_read(self->session, message, nullptr, error);
  const guint status = soup_message_get_status(message);
  // Only a 206 is accepted. A plain 200 would carry the file from its first byte, and those bytes
  // would then be kept under the wrong offset.
  if (bytes != nullptr && status != SOUP_STATUS_PARTIAL_CONTENT) {
    g_set_error(error, GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_READ, "%s answered %u",
                self->location, status);
    g_clear_pointer(&bytes, g_bytes_unref);
  }
  if (bytes != nullptr) {
    goffset start = 0;
    goffset end = 0;
    goffset total = 0;
    // For "bytes 0-1048575/5000000" the total is 5000000. An answer without a known total leaves
    // the size as it was, which start reports as an error if it is still 0.
    if (soup_message_headers_get_content_range(soup_message_get_response_headers(message), &start,
                                               &end, &total) != FALSE &&
        total > 0) {
      self->size = static_cast<std::uint64_t>(total);
    }
  }
  // The message owns its response headers, so it is released only after the range has been read
  // from them.
  g_object_unref(message);
  return bytes;
}

// The kept piece holding `offset`, fetched when missing. Call with the lock held.
GBytes* piece_at(PageMediaSource* self, std::uint64_t offset, GError** error) {
  // Rounds down to the piece boundary: offset 2500000 lies 402848 bytes into the piece that starts
  // at 2097152.
  const std::uint64_t start = offset - offset % kPieceBytes;
  auto& pieces = *self->pieces;
  for (auto at = pieces.begin(); at != pieces.end(); ++at) {
    if (at->offset == start) {
      // Moves the node to the front without copying it, so the piece just used is the last to be
      // dropped.
      pieces.splice(pieces.begin(), pieces, at);
      return pieces.front().bytes;
    }
  }
  GBytes* bytes = fetch_piece(self, start, error);
  if (bytes == nullptr) {
    return nullptr;
  }
  pieces.push_front({start, bytes});
  // The new piece is already at the front, so trimming from the back cannot free the bytes about
  // to be returned.
  while (pieces.size() > kKeptPieces) {
    g_bytes_unref(pieces.back().bytes);
    pieces.pop_back();
  }
  return bytes;
}

gboolean start(GstBaseSrc* source) {
  PageMediaSource* self = PAGE_MEDIA_SOURCE(source);
  std::lock_guard<std::mutex> hold(*self->lock);
  if (self->location == nullptr) {
    GST_ELEMENT_ERROR(source, RESOURCE, NOT_FOUND, ("no page address"), (nullptr));
    return FALSE;
  }
  GError* error = nullptr;
  // One request both proves that the file can be read and learns its size. The piece stays in the
  // list, so the first read at offset 0 needs no second request.
  if (piece_at(self, 0, &error) == nullptr || self->size == 0) {
    GST_ELEMENT_ERROR(source, RESOURCE, OPEN_READ, ("cannot read %s", self->uri),
                      ("%s", error != nullptr ? error->message : "no size"));
    g_clear_error(&error);
    return FALSE;
  }
  return TRUE;
}

gboolean stop(GstBaseSrc* source) {
  PageMediaSource* self = PAGE_MEDIA_SOURCE(source);
  std::lock_guard<std::mutex> hold(*self->lock);
  forget_pieces(self);
  g_clear_object(&self->session);
  self->size = 0;
  return TRUE;
}

// FALSE tells the base class that the size is unknown, which holds before start and after stop.
gboolean get_size(GstBaseSrc* source, guint64* size) {
  PageMediaSource* self = PAGE_MEDIA_SOURCE(source);
  std::lock_guard<std::mutex> hold(*self->lock);
  *size = self->size;
  return self->size > 0;
}

gboolean is_seekable(GstBaseSrc* /*source*/) { return TRUE; }

// Fills the buffer from as many pieces as the range touches. With offset 1048570 and length 10,
// the first pass copies the last 6 bytes of piece 0 and the second copies 4 bytes from the start
// of the next.
GstFlowReturn fill(GstBaseSrc* source, guint64 offset, guint length, GstBuffer* buffer) {
  PageMediaSource* self = PAGE_MEDIA_SOURCE(source);
  std::lock_guard<std::mutex> hold(*self->lock);
  if (offset >= self->size) {
    return GST_FLOW_EOS;
  }
  // Cuts a read that runs over the end: with 100 bytes left, a request for 4096 wants 100. The
  // check above keeps this subtraction from wrapping.
  const std::uint64_t wanted = std::min<std::uint64_t>(length, self->size - offset);
  GstMapInfo map;
  if (gst_buffer_map(buffer, &map, GST_MAP_WRITE) == FALSE) {
    return GST_FLOW_ERROR;
  }
  std::uint64_t copied = 0;
  while (copied < wanted) {
    GError* error = nullptr;
    const std::uint64_t at = offset + copied;
    GBytes* piece = piece_at(self, at, &error);
    if (piece == nullptr) {
      // Each way out after the map succeeded has to unmap the buffer, this one included.
      gst_buffer_unmap(buffer, &map);
      GST_ELEMENT_ERROR(source, RESOURCE, READ, ("cannot read %s", self->uri),
                        ("%s", error != nullptr ? error->message : ""));
      g_clear_error(&error);
      return GST_FLOW_ERROR;
    }
    gsize piece_size = 0;
    const auto* data = static_cast<const guint8*>(g_bytes_get_data(piece, &piece_size));
    const std::uint64_t inside = at % kPieceBytes;
    if (inside >= piece_size) {  // a short piece: the file ended early
      break;
    }
    const std::uint64_t take = std::min<std::uint64_t>(wanted - copied, piece_size - inside);
    std::memcpy(map.data + copied, data + inside, take);
    copied += take;
  }
  gst_buffer_unmap(buffer, &map);
  // The buffer was allocated for the full length, so it is shrunk to what was copied; otherwise
  // the reader would take the unfilled tail for file data.
  gst_buffer_set_size(buffer, static_cast<gssize>(copied));
  GST_BUFFER_OFFSET(buffer) = offset;
  GST_BUFFER_OFFSET_END(buffer) = offset + copied;
  return copied > 0 ? GST_FLOW_OK : GST_FLOW_EOS;
}

GstURIType uri_type(GType /*type*/) { return GST_URI_SRC; }

const gchar* const* protocols(GType /*type*/) {
  // Static because the caller gets a borrowed, null-terminated array that has to outlive the call.
  static const gchar* list[] = {nullptr, nullptr};
  list[0] = scheme();
  return list;
}

// Returns a copy for the caller to free, since set_uri may free the stored string once the lock is
// released. Null when no address was set.
gchar* get_uri(GstURIHandler* handler) {
  PageMediaSource* self = PAGE_MEDIA_SOURCE(handler);
  std::lock_guard<std::mutex> hold(*self->lock);
  return g_strdup(self->uri);
}

gboolean set_uri(GstURIHandler* handler, const gchar* uri, GError** error) {
  PageMediaSource* self = PAGE_MEDIA_SOURCE(handler);
  // Worked out before anything is changed, so a refused address leaves the previous one and its
  // pieces in place.
  gchar* location = server_address(uri);
  if (location == nullptr) {
    g_set_error(error, GST_URI_ERROR, GST_URI_ERROR_BAD_URI, "not a page address: %s", uri);
    return FALSE;
  }
  std::lock_guard<std::mutex> hold(*self->lock);
  g_free(self->uri);
  g_free(self->location);
  self->uri = g_strdup(uri);
  self->location = location;
  // The kept pieces are found by offset alone, so those of the old file would otherwise be served
  // as the new one's.
  forget_pieces(self);
  self->size = 0;
  return TRUE;
}

void uri_handler_init(gpointer interface, gpointer /*data*/) {
  auto* handler = static_cast<GstURIHandlerInterface*>(interface);
  handler->get_type = uri_type;
  handler->get_protocols = protocols;
  handler->get_uri = get_uri;
  handler->set_uri = set_uri;
}

// Takes no lock, as the last reference is gone. The pieces are released before their list is
// deleted, and the parent's finalize runs last because it ends the instance.
void finalize(GObject* object) {
  PageMediaSource* self = PAGE_MEDIA_SOURCE(object);
  forget_pieces(self);
  delete self->pieces;
  delete self->lock;
  g_clear_object(&self->session);
  g_free(self->uri);
  g_free(self->location);
  G_OBJECT_CLASS(g_type_class_peek_parent(G_OBJECT_GET_CLASS(object)))->finalize(object);
}

void class_init(gpointer klass, gpointer /*data*/) {
  G_OBJECT_CLASS(klass)->finalize = finalize;
  GstElementClass* element = GST_ELEMENT_CLASS(klass);
  gst_element_class_add_static_pad_template(element, &src_template);
  gst_element_class_set_static_metadata(element, "Page origin source", "Source/File",
                                        "Reads files of the desktop shell's page origin",
                                        "Quorvex");
  // The base class allocates the buffers and calls fill for each read, so the element implements
  // no create of its own.
  GstBaseSrcClass* base = GST_BASE_SRC_CLASS(klass);
  base->start = start;
  base->stop = stop;
  base->get_size = get_size;
  base->is_seekable = is_seekable;
  base->fill = fill;
}

void instance_init(GTypeInstance* instance, gpointer /*klass*/) {
  auto* self = reinterpret_cast<PageMediaSource*>(instance);
  self->lock = new std::mutex;
  self->pieces = new std::list<Piece>;
  self->uri = nullptr;
  self->location = nullptr;
  self->session = nullptr;
  self->size = 0;
  // Random access by byte offset, like a local file: demuxers pull what they need.
  gst_base_src_set_format(GST_BASE_SRC(self), GST_FORMAT_BYTES);
}

// Registers the type on the first call and returns the stored id afterwards. The URI handler
// interface is added right here, so the type has it before an instance is made.
GType page_media_source_get_type() {
  static GType type = 0;
  if (type == 0) {
    const GTypeInfo info{
        sizeof(PageMediaSourceClass), nullptr, nullptr,       class_init, nullptr, nullptr,
        sizeof(PageMediaSource),      0,       instance_init, nullptr};
    type = g_type_register_static(GST_TYPE_BASE_SRC, "QuorvexPageMediaSource", &info, GTypeFlags{});
    const GInterfaceInfo handler{uri_handler_init, nullptr, nullptr};
    g_type_add_interface_static(type, GST_TYPE_URI_HANDLER, &handler);
  }
  return type;
}

// The rank counts when GStreamer looks for an element by URI scheme: among several that answer the
// same scheme, the higher rank is tried first.
gboolean plugin_init(GstPlugin* plugin) {
  return gst_element_register(plugin, "quorvexpagesrc", GST_RANK_PRIMARY,
                              page_media_source_get_type());
}

}  // namespace
}  // namespace quorvex::shell::media

GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, quorvexpagemedia,
                  "Files of the desktop shell's page origin", quorvex::shell::media::plugin_init,
                  "0.1.0", "Proprietary", "Quorvex", "Quorvex")
