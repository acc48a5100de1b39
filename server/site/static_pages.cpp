#include "site/static_pages.hpp"

#include "brotli_stream.hpp"
#include "byte_range.hpp"
#include "http/error_answers.hpp"
#include "http/json_response.hpp"
#include "http/response_stream.hpp"
#include "page_policies.hpp"
#include "site/page_security.hpp"

namespace quorvex::server {
namespace {

constexpr const char* kNotFoundText = "页面不存在";

// Media stored as they are come straight from the mapped page set: only the
// part asked for is copied, and nothing is decompressed.
std::string part_of(store::LookupResult& found, std::size_t first, std::size_t length) {
  if (found.in_place) return std::string(found.in_place_body.substr(first, length));
  if (first == 0 && length == found.body.size()) return std::move(found.body);
  return found.body.substr(first, length);
}

Response not_found() {
  Response response;
  response.status = 404;
  add_page_security_headers("text/plain", {}, response);
  // Nothing of the path is echoed: it is the caller's text.
  response.set_content(kNotFoundText, "text/plain; charset=utf-8");
  return response;
}

// A large script or style sheet leaves while it is decoded, its first byte
// before its last is decoded. A value that turns out corrupt ends the answer
// without its closing chunk, so it is never taken for the whole file.
Response answer_while_decoding(store::LookupResult found, std::string_view page_policy) {
  Response response;
  add_page_security_headers(found.content_type, page_policy, response);
  response.headers.set("Cache-Control", "no-cache");
  response.headers.set("Accept-Ranges", "bytes");
  response.headers.set("Content-Type", found.content_type);
  response.stream = std::make_shared<ResponseStream>();
  auto first = std::make_shared<std::string>(std::move(found.body));
  response.stream->set_pull([first, rest = std::move(found.rest)](std::string& out) {
    if (!first->empty()) {
      out.swap(*first);
      return ResponseStream::End::open;
    }
    switch (rest->next(out)) {
      case store::BrotliStream::Step::more:
        return ResponseStream::End::open;
      case store::BrotliStream::Step::done:
        return ResponseStream::End::complete;
      case store::BrotliStream::Step::failed:
        break;
    }
    return ResponseStream::End::broken;
  });
  return response;
}

// Pages are decoded whole, so a corrupt one is missing, never half a page (as
// the shell's page scheme does). So are answers to HEAD and to Range requests.
bool decodes_while_sending(const Request& request, const store::LookupResult& found) {
  return found.rest != nullptr && request.method == "GET" && request.header("Range").empty() &&
         !found.content_type.starts_with("text/html");
}

Response answer_asset(const Request& request, store::LookupResult found,
                      std::string_view page_policy) {
  Response response;
  add_page_security_headers(found.content_type, page_policy, response);
  // Scripts and styles carry "?v=" build tags; the pages themselves must be
  // checked again so that a new build shows up.
  response.headers.set("Cache-Control", "no-cache");
  response.headers.set("Accept-Ranges", "bytes");
  response.headers.set("Content-Type", found.content_type);
  const std::size_t size = found.bytes().size();
  // The store's Range rule, the same as the shell's page scheme answers with.
  const std::string range_header = request.header("Range");
  const store::ByteRange range = store::parse_byte_range(range_header, size);
  switch (range.kind) {
    case store::ByteRange::Kind::whole:
      response.status = 200;
      response.body = part_of(found, 0, size);
      break;
    case store::ByteRange::Kind::part:
      response.status = 206;
      response.headers.set("Content-Range", "bytes " + std::to_string(range.first) + "-" +
                                                std::to_string(range.last) + "/" +
                                                std::to_string(size));
      response.body = part_of(found, range.first, range.last - range.first + 1);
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
  // Each page's policy, made once from the hashes the page-set build wrote.
  auto policies = std::make_shared<const store::PagePolicies>(pages);
  // The page set is in memory (or a local folder): the I/O thread answers.
  route.handle = answer_with([&pages, policies](const Request& request) {
    if (request.path.starts_with("/api/")) return error_answer(request.path, 404);
    // The store decodes the path itself: it gets the path as sent.
    store::LookupResult found = store::lookup_path_in_place(pages, request.path);
    if (!found.found) return not_found();
    const std::string& page_policy = policies->policy_for(found.key);
    if (decodes_while_sending(request, found)) {
      return answer_while_decoding(std::move(found), page_policy);
    }
    if (!store::decode_rest(found)) return not_found();  // corrupt further on: missing
    return answer_asset(request, std::move(found), page_policy);
  });
  router.add(std::move(route));
}

}  // namespace quorvex::server
