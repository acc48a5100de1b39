/*
 * Gathers request bodies piece by piece through callbacks that return false to end the read once
 * the limit would be passed. The reader's result alone does not tell such a stop from a failed
 * read, so both functions set a too_large flag and test it first.
 */
#include "proxy/request_body.hpp"

namespace quorvex::server {

BodyRead read_body(const httplib::ContentReader& reader, std::size_t max_bytes, std::string& out) {
  bool too_large = false;
  const bool read = reader([&](const char* data, std::size_t length) {
    if (out.size() + length > max_bytes) {
      too_large = true;
      return false;
    }
    out.append(data, length);
    return true;
  });
  if (too_large) return BodyRead::too_large;
  return read ? BodyRead::complete : BodyRead::failed;
}

BodyRead read_form(const httplib::ContentReader& reader, std::size_t max_bytes,
                   std::vector<FormPart>& out) {
  bool too_large = false;
  std::size_t total = 0;
  const bool read = reader(
      [&](const httplib::MultipartFormData& header) {
        out.push_back({header.name, header.filename, header.content_type, {}});
        return true;
      },
      [&](const char* data, std::size_t length) {
        total += length;
        // Content that arrives before any part header has no part to go to; it ends the read as
        // failed, not too_large.
        if (total > max_bytes || out.empty()) {
          too_large = total > max_bytes;
          return false;
        }
        out.back().content.append(data, length);
        return true;
      });
  if (too_large) return BodyRead::too_large;
  return read ? BodyRead::complete : BodyRead::failed;
}

void close_after_answer(httplib::Response& res) { res.set_header("Connection", "close"); }

}  // namespace quorvex::server
