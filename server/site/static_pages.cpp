#include "site/static_pages.hpp"

#include "http/json_response.hpp"

namespace quorvex::server {

void register_static_pages(httplib::Server& http, const store::AssetSource& pages) {
  http.Get(".*", [&pages](const httplib::Request& request, httplib::Response& response) {
    if (request.path.starts_with("/api/")) {
      send_json(response, 404,
                {{"success", false}, {"error", "接口不存在"}, {"message", "接口不存在"}});
      return;
    }
    // The store decodes the path itself: give it the path as sent (httplib's
    // `path` is decoded already, and decoding twice would turn "%2525" into "%").
    const std::string& target = request.target;
    store::LookupResult found =
        store::lookup_path(pages, target.substr(0, target.find_first_of("?#")));
    response.set_header("X-Content-Type-Options", "nosniff");
    if (!found.found) {
      response.status = 404;
      response.set_content("asset not found: " + found.normalized_path,
                           "text/plain; charset=utf-8");
      return;
    }
    // Scripts and styles carry "?v=" build tags; the pages themselves must be
    // checked again so that a new build shows up.
    response.set_header("Cache-Control", "no-cache");
    response.status = 200;
    response.set_content(std::move(found.body), found.content_type);
  });
}

}  // namespace quorvex::server
