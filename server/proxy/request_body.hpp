// Reading a request body through httplib's content reader, stopping early
// once it grows past a limit (so an oversized upload is never held whole).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include <httplib.h>

namespace quorvex::server {

enum class BodyRead { complete, too_large, failed };

BodyRead read_body(const httplib::ContentReader& reader, std::size_t max_bytes, std::string& out);

struct FormPart {
  std::string name;
  std::string filename;
  std::string content_type;
  std::string content;
};

// For multipart/form-data requests; `max_bytes` bounds all parts together.
BodyRead read_form(const httplib::ContentReader& reader, std::size_t max_bytes,
                   std::vector<FormPart>& out);

// Marks an answer given before the body was read to its end: the connection
// cannot carry another request after it.
void close_after_answer(httplib::Response& res);

}  // namespace quorvex::server
