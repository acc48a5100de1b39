#include "site/static_pages.hpp"

#include "byte_range.hpp"
#include "http/error_answers.hpp"
#include "http/json_response.hpp"
#include "site/page_security.hpp"

namespace quorvex::server {
namespace {

constexpr const char* kNotFoundText = "页面不存在";

Response answer_asset(const Request& request, store::LookupResult found) {
  Response response;
  add_page_security_headers(found.content_type, found.body, response);
  // Scripts and styles carry "?v=" build tags; the pages themselves must be
  // checked again so that a new build shows up.
  response.headers.set("Cache-Control", "no-cache");
  response.headers.set("Accept-Ranges", "bytes");
  response.headers.set("Content-Type", found.content_type);
  const std::size_t size = found.body.size();
  // The store's Range rule, the same as the shell's page scheme answers with.
  const std::string range_header = request.header("Range");
  const store::ByteRange range = store::parse_byte_range(range_header, size);
  switch (range.kind) {
    case store::ByteRange::Kind::whole:
      response.status = 200;
      response.body = std::move(found.body);
      break;
    case store::ByteRange::Kind::part:
      response.status = 206;
      response.headers.set("Content-Range", "bytes " + std::to_string(range.first) + "-" +
                                                std::to_string(range.last) + "/" +
                                                std::to_string(size));
      response.body = found.body.substr(range.first, range.last - range.first + 1);
      break;
    case store::ByteRange::Kind::unsatisfiable:
      response.status = 416;
      response.headers.set("Content-Range", "bytes */" + std::to_string(size));
      response.headers.set("Content-Type", "text/plain; charset=utf-8");
      break;
  }
  return response;
}

}  // namespace

void add_static_pages(Router& router, const store::AssetSource& pages) {
  Route route;
  route.method = "GET";
  route.path = "/";
  route.prefix = true;
  // The page set is in memory (or a local folder): the I/O thread answers.
  route.handle = answer_with([&pages](const Request& request) {
    if (request.path.starts_with("/api/")) return error_answer(request.path, 404);
    // The store decodes the path itself: it gets the path as sent.
    store::LookupResult found = store::lookup_path(pages, request.path);
    if (!found.found) {
      Response response;
      response.status = 404;
      add_page_security_headers("text/plain", "", response);
      // Nothing of the path is echoed: it is the caller's text.
      response.set_content(kNotFoundText, "text/plain; charset=utf-8");
      return response;
    }
    return answer_asset(request, std::move(found));
  });
  router.add(std::move(route));
}

}  // namespace quorvex::server
