// Checks the `image` field of a chat request: a base64 data URL of a picture.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quorvex::server {

// Empty when `url` is a "data:image/<type>;base64,<data>" URL of an accepted
// picture type (PNG, JPEG, WebP, GIF, BMP) whose bytes start with that type's
// signature and whose length is at most `max_bytes`; otherwise what is wrong.
std::string image_data_url_problem(std::string_view url, std::size_t max_bytes);

}  // namespace quorvex::server
