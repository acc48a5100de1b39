#include "scheme_handler.hpp"

#include <libsoup/soup.h>

#include <exception>
#include <string>
#include <utility>

#include "decoding_input_stream.hpp"
#include "gobject_ptr.hpp"

namespace quorvex::shell::linux_backend {
namespace {

void write_debug_line(std::string_view line) {
  g_debug("%.*s", static_cast<int>(line.size()), line.data());
}

// The response body is handed to WebKit without a copy: GBytes frees the string.
GInputStream* body_stream(std::string body) {
  auto* owned = new std::string(std::move(body));
  GBytes* bytes = g_bytes_new_with_free_func(
      owned->data(), owned->size(), [](gpointer text) { delete static_cast<std::string*>(text); },
      owned);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  g_bytes_unref(bytes);
  return stream;
}

void finish_with(WebKitURISchemeRequest* request, store::AssetResponse answer) {
  // A file decoded as it is read has no length up front.
  const bool decoded_while_read = answer.rest != nullptr;
  const auto length = decoded_while_read ? gint64{-1} : static_cast<gint64>(answer.body.size());
  auto stream = adopt(
      decoded_while_read ? decoding_input_stream_new(std::move(answer.body), std::move(answer.rest))
                         : body_stream(std::move(answer.body)));
  auto response = adopt(webkit_uri_scheme_response_new(stream.get(), length));
  webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(answer.status),
                                        soup_status_get_phrase(static_cast<guint>(answer.status)));

  // Content-Type goes into the header set too: with custom headers present,
  // WebKit takes the type the page's fetch() sees from them.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : answer.headers) {
    soup_message_headers_append(headers, name.c_str(), value.c_str());
    if (g_ascii_strcasecmp(name.c_str(), "Content-Type") == 0) {
      webkit_uri_scheme_response_set_content_type(response.get(), value.c_str());
    }
  }
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

// The request's Range header, if it has one.
std::optional<std::string_view> range_of(WebKitURISchemeRequest* request) {
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  const char* range = headers != nullptr ? soup_message_headers_get_one(headers, "Range") : nullptr;
  return range != nullptr ? std::optional<std::string_view>(range) : std::nullopt;
}

void answer_scheme_request(WebKitURISchemeRequest* request, gpointer user_data) {
  const auto& handler = *static_cast<const SchemeHandler*>(user_data);
  try {
    finish_with(request, handler(webkit_uri_scheme_request_get_uri(request), range_of(request),
                                 write_debug_line));
  } catch (const std::exception& failure) {
    // Nothing may unwind into WebKit; the load fails with the reason instead.
    GErrorPtr error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, failure.what()));
    webkit_uri_scheme_request_finish_error(request, error.get());
  }
}

}  // namespace

void register_page_scheme(WebKitWebContext* context, std::string_view scheme,
                          SchemeHandler handler) {
  const std::string name(scheme);
  webkit_web_context_register_uri_scheme(
      context, name.c_str(), answer_scheme_request, new SchemeHandler(std::move(handler)),
      [](gpointer owned) { delete static_cast<SchemeHandler*>(owned); });

  // Secure: pages are a secure context (storage, media capture). CORS-enabled:
  // pages may fetch their own origin and be fetched cross-origin.
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, name.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, name.c_str());
}

}  // namespace quorvex::shell::linux_backend
